// The control server's transport: a non-blocking line server on 127.0.0.1 with a few client
// slots. It owns no thread: the window polls it once per frame, and every handler and reply runs
// inside that poll. Lines that look like HTTP (a browser's request to the port) close their
// connection before anything in them runs.
#ifndef DIAGNOSTICS_SERVER_H
#define DIAGNOSTICS_SERVER_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct diag_server diag_server;

typedef void (*diag_server_handler)(void* user, diag_server* server, const char* args);
typedef void (*diag_server_line_handler)(void* user, diag_server* server, const char* line);
typedef void (*diag_server_framing_callback)(void* user, diag_server* server, const char* message);
typedef void (*diag_server_after_callback)(void* user, uint64_t mark);

// Port 0 lets the system choose. Null on any failure, with nothing left behind.
diag_server* diag_server_create(uint16_t port);
void diag_server_destroy(diag_server* server);
uint16_t diag_server_port(const diag_server* server);
int diag_server_client_limit(diag_server* server, int32_t n);
int diag_server_protocol(diag_server* server, uint32_t max_line, uint64_t output_limit,
                         diag_server_framing_callback framing, void* user);
int diag_server_raw_handler(diag_server* server, diag_server_line_handler handler, void* user);
int diag_server_register(diag_server* server, const char* name, diag_server_handler handler, void* user);
int diag_server_reply(diag_server* server, const char* text);
int diag_server_write(diag_server* server, const void* bytes, uint64_t length);
int diag_server_connected(const diag_server* server);
void diag_server_disconnect(diag_server* server);
void diag_server_close_after_reply(diag_server* server);
int diag_server_after_reply(diag_server* server, diag_server_after_callback callback, void* user);
uint64_t diag_server_pending_output(const diag_server* server);
int diag_server_poll(diag_server* server);

// True for an HTTP request line ("METHOD target HTTP/1.x") or a Host: or Origin: header.
int diag_server_line_is_http(const char* line);

#ifdef __cplusplus
}
#endif

#endif
