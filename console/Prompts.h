// Prompts.h
// The shared question routines of the console dialogue. A prompt ends with " > " and leaves the cursor
// on its line; answers are judged by their first character after tidying.
#pragma once

#include <cstddef>
#include <string_view>

#include "console/Console.h"

namespace kelmarix {

// Greatest number of characters kept from an answer.
inline constexpr std::size_t kMenuAnswerChars = 63;  // item numbers, menu choices, file names
inline constexpr std::size_t kShortAnswerChars = 9;  // tag names, the append question
inline constexpr std::size_t kYesNoAnswerChars = 3;  // y/n answers

// Writes BEL and flushes, so that the bell sounds at once.
void Beep(Console& console);
void ClearScreen(Console& console);
// Reads a y/n answer (the caller has written the question): Y or y is yes, Q or q ends the program
// (QuitProgram), anything else, the empty answer included, is no.
bool AskYesNo(Console& console);
// " Press Enter to continue... " on a new line, then waits for Enter; what was typed is discarded.
void PressEnterToContinue(Console& console);
// The question for an output file that already exists: returns 'A' (append, also the empty answer),
// 'O' (overwrite) or 'C' (cancel, also any other answer).
char AskExistingFile(Console& console, std::string_view fileName);

}  // namespace kelmarix
