// The control protocol's lenient JSON field readers, reply builders and the fixed-capacity
// command table. A request is one line: a small JSON object with "cmd", an optional numeric
// "id" and the command's arguments, or simply a command word.
#pragma once

#include <stddef.h>
#include <stdint.h>

typedef void (*zeltra_json_handler)(int32_t id, const char* line);

struct zeltra_json_command {
  const char* name;     // kept by pointer: must outlive the table
  const char* summary;  // kept by pointer; "" when none was given
  zeltra_json_handler handler;
};

struct zeltra_json_table {
  zeltra_json_command* items;
  int32_t count;
  int32_t capacity;
};

// The first quoted key followed by a colon, wherever it stands (the scan does not follow JSON
// structure); the first character of its value, or null.
const char* zeltra_json_value(const char* text, const char* key);
int zeltra_json_str(const char* text, const char* key, char* out, size_t size);
int zeltra_json_long(const char* text, const char* key, int32_t* out);
int zeltra_json_bool(const char* text, const char* key, int32_t* out);
void zeltra_json_quote(const char* text, char* out, size_t size);
// Trims trailing carriage returns and blanks in place; 0 when nothing is left.
int zeltra_json_request(char* line, char* name, size_t name_size, int32_t* id);

// Newly allocated texts (free with free()), or null when memory runs out.
char* zeltra_json_ok(int32_t id, const char* fields);
char* zeltra_json_err(int32_t id, const char* message);
char* zeltra_json_help_fields(const zeltra_json_table* table);

bool zeltra_json_register(zeltra_json_table* table, const char* name, const char* summary, zeltra_json_handler handler);
const zeltra_json_command* zeltra_json_find(const zeltra_json_table* table, const char* name);
