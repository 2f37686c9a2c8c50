// UnattendedConsole.h
// A scripted console that answers each question of Phase III as a user classifying a whole file
// would: "a" at the review (all further games pass) and yes when a run without output asks whether
// that is meant, "o" when the output file exists, Enter at every pause and every other question.
#pragma once

#include <algorithm>
#include <string>

#include "console/ScriptedConsole.h"

namespace kelmarix::testing {

class UnattendedConsole : public ScriptedConsole {
  public:
    std::string ReadLine(std::size_t maxChars) override {
        const std::string shown = Transcript();
        const std::string tail = shown.substr(shown.size() - std::min<std::size_t>(shown.size(), 80));
        if (tail.ends_with(" s - skip menu > ")) {
            Type("a");
        } else if (tail.ends_with(" Set review off without (skip) output (X or Y)? y/n > ")) {
            Type("y");
        } else if (tail.ends_with("   c - cancel\n > ")) {
            Type("o");
        } else {
            Type("");
        }
        return ScriptedConsole::ReadLine(maxChars);
    }
};

}  // namespace kelmarix::testing
