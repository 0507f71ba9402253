#pragma once

#include <cstdint>

// File numbers as the program's logs and displays print them. Every file the program opens gets the lowest number from
// 1 that no open file holds. Only the LOG file stays open for longer (it holds its number while open); the settings,
// phone-book and archive files are opened, read or written and closed within one procedure, each under a number taken
// into `sharedFileNumber` (module state, Empty until first taken).
namespace kovar {

// The lowest number from 1 that no held file holds.
int16_t freeFileNumber();
// A file that stays open holds its number until it is released.
void holdFileNumber(int16_t number);
void releaseFileNumber(int16_t number);
// Takes freeFileNumber() into moduleState().sharedFileNumber (as an integer) and returns it.
int16_t takeSharedFileNumber();

} // namespace kovar
