// The small line-oriented TOML subset of package manifests, the committed selection file and
// the game description the translator reads: comment cutting, key lines and the value helpers.
// Pure functions; they never throw for bad input.
#pragma once

#include <string>
#include <vector>

namespace zeltra::mods {

std::string trim(const std::string& text);
bool parse_string(const std::string& value, std::string& out);
bool parse_bool(const std::string& value, bool& out);
bool parse_int(const std::string& value, long long& out);
bool parse_string_array(const std::string& value, std::vector<std::string>& out);
std::string quote_toml(const std::string& text);
// A manifest option's "type": "boolean" 0, "choice" 1, "integer" 2 (both runtimes' codes).
bool parse_option_type(const std::string& value, int& out);

// Text from a file made fit for a message: control bytes and bytes that are not part of a valid
// UTF-8 sequence become "\xNN", so a message is never cut at a NUL or shown as broken UTF-8.
std::string shown_text(const std::string& text);

// One line with its comment cut (a "#" outside double quotes) and trimmed; empty = blank.
std::string toml_line_text(const std::string& line);
// Splits a key line at its first "="; false when there is none.
bool toml_key_line(const std::string& text, std::string& key, std::string& value);

}  // namespace zeltra::mods
