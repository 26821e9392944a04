// The one writer every binding store uses: small INI files edited key by key, and whole-file
// rewrites, both published through the crash-safe replacement.
#ifndef LAUNCHER_BINDINGS_INI_KV_H
#define LAUNCHER_BINDINGS_INI_KV_H

#include <stdint.h>

#include <string>

// Whether a header's name (as written in the file) names the wanted section, as the store's reader decides.
using LbSectionMatch = bool (*)(const std::string& name, const std::string& wanted);
// Exact equality: the readers that take "[Player1]" for another section than "[player1]".
bool lb_section_exact(const std::string& name, const std::string& wanted);

// Sets one key of one section and keeps every other line. A null value writes an empty value.
// A file that exists but cannot be read whole is left alone. Section names match without regard to
// case unless the store gives its reader's rule.
void launcher_ini_kv_write(const char* path, const char* section, const char* key, const char* value,
                           LbSectionMatch same_section = nullptr);

// The edit itself, on bytes: what launcher_ini_kv_write stores for a file holding `text`
// (`exists` false for a missing file).
std::string lb_ini_kv_apply(const std::string& text, bool exists, const char* section, const char* key,
                            const char* value, LbSectionMatch same_section = nullptr);

// 1 read whole, 0 no such file, -1 present but unreadable (the caller must not replace it).
int32_t lb_read_file(const char* path, std::string* out);

// Tests only: a non-zero errno makes lb_read_file fail on a file that exists, as a read error would.
void lb_set_read_fault(int err);

// Replaces the file with `bytes` crash-safely; 1 on success.
int32_t lb_store_file(const char* path, const std::string& bytes);

// Drops control bytes (CR, LF, NUL, ...) so device-given texts cannot break a line apart.
std::string lb_clean_text(const char* text);

// The scancode of a key's short name that SDL does not know ("enter", "lshift", "esc"...), given in lower
// case; 0 when it is none of them.
int32_t lb_key_alias(const std::string& lower_name);

#endif
