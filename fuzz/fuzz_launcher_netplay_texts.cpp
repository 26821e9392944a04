// Texts the netplay screens take from outside: the network settings file's lines, and a service's error
// code turned into the status line. Every text field must stay terminated inside its bytes.
#include <assert.h>
#include <string.h>

#include <memory>
#include <string>

#include "launcher/lobby/np_core.h"
#include "launcher/model/launcher_model.h"

namespace {

std::string g_code;
const char* last_error(ZnUser) { return g_code.c_str(); }
void clear_error(ZnUser) {}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static std::unique_ptr<LauncherModel> m(new LauncherModel);
  memset(m.get(), 0, sizeof *m);
  static ZeltraLauncherCNetplayCallbacks service;
  memset(&service, 0, sizeof service);
  service.last_error = last_error;
  service.clear_error = clear_error;
  m->netplay_on = 1;
  m->np.svc = &service;
  std::string text(reinterpret_cast<const char*>(data), size);
  np_parse_network_settings(m.get(), text.c_str());
  assert(strnlen(m->np.lobby_server, sizeof m->np.lobby_server) < sizeof m->np.lobby_server);
  assert(strnlen(m->public_address, sizeof m->public_address) < sizeof m->public_address);
  assert(strnlen(m->local_address, sizeof m->local_address) < sizeof m->local_address);
  assert(strnlen(m->lobby_ports, sizeof m->lobby_ports) < sizeof m->lobby_ports);
  g_code = text;
  np_check_error(m.get());
  assert(strnlen(m->np.status, sizeof m->np.status) < sizeof m->np.status);
  assert(strnlen(m->np.name_error, sizeof m->np.name_error) < sizeof m->np.name_error);
  assert(strnlen(m->np.host_error, sizeof m->np.host_error) < sizeof m->np.host_error);
  return 0;
}
