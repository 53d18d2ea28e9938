// String helpers shared by every module.
#pragma once
#include <cstdint>
#include <string>

// Ends the program with the "String too long!" alert when `s` has 500 characters
// or more: paths of the program pass through fixed buffers of that size.
void check_len(const char* s);
inline void check_len(const std::string& s) { check_len(s.c_str()); }

// A size written as one or more decimal digits and nothing else, into *out.
// False (and *out unchanged) for a sign, any other character, an empty text or
// a number beyond 2^62: sizes that wrap or go negative are refused, not read.
bool parse_size_text(const std::string& text, int64_t* out);
