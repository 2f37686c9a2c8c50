// classify-games.cpp
// Classifies the games of a PGN file with the Kelmarix library and lists each game's code, opening
// and the ply to which it follows the line; the classified games go to a file when one is named.
//
//   classify-games MASTER GAMES.pgn [OUT.pgn]
#include <kelmarix/kelmarix.h>

#include <cstdio>
#include <fstream>
#include <iostream>

namespace {

class FileOutput : public kelmarix::OutputSink {
  public:
    explicit FileOutput(const char* name) : out_(name, std::ios::binary) {}
    void Write(std::string_view bytes) override {
        if (!out_.write(bytes.data(), static_cast<std::streamsize>(bytes.size()))) {
            throw kelmarix::Error("cannot write the output");
        }
    }

  private:
    std::ofstream out_;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3 || argc > 4) {
        std::cerr << "usage: classify-games MASTER GAMES.pgn [OUT.pgn]\n";
        return 1;
    }
    try {
        const kelmarix::Index index = kelmarix::Index::FromMaster(argv[1]);
        std::cout << "Kelmarix " << kelmarix::LibraryVersion() << ", " << index.LineCount() << " lines\n";

        kelmarix::StreamOptions options;
        options.withText = false;
        std::unique_ptr<FileOutput> output;
        if (argc == 4) {
            output = std::make_unique<FileOutput>(argv[3]);
            options.output = output.get();
        }
        const kelmarix::Summary summary =
            kelmarix::ClassifyFile(index, argv[2], options, [](kelmarix::Result&& r) {
                std::cout << r.game << '\t' << (r.code.empty() ? "-" : r.code) << '\t' << r.ply << '\t'
                          << (r.name.empty() ? r.statusText : r.name) << '\n';
                return true;
            });
        std::cout << summary.games << " games, " << summary.classified << " classified\n";

        const kelmarix::Result line = kelmarix::Lookup(index, "1.e4 c5 2.Nf3 d6");
        std::cout << "1.e4 c5 2.Nf3 d6: " << line.code << ' ' << line.name << '\n';
    } catch (const kelmarix::Error& error) {
        std::cerr << "classify-games: " << error.what() << '\n';
        return 1;
    }
    return 0;
}
