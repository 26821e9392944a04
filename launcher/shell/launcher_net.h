// Free local UDP ports for the netplay screens, and the host:port endpoint texts they edit.
#ifndef LAUNCHER_NET_H
#define LAUNCHER_NET_H

#include <stddef.h>
#include <stdint.h>

void lng_net_startup();
int32_t launcher_udp_port_available(int32_t port);
int32_t launcher_udp_find_free_port(int32_t start, int32_t tries);
int32_t launcher_udp_prepare_guest_bind(char* out, size_t size);
int32_t launcher_endpoint_port(const char* endpoint);
int32_t launcher_endpoint_set_port(char* endpoint, size_t size, int32_t port);

#endif
