// The process entry of both products.
#include "host/cyc_host.h"
#include "host/pending_session.h"

int main(int argc, char** argv) {
  cyc_diagnostics_startup();
  const int status = host_main(argc, argv);
  cyc_path_report_print(stdout, "exit");
  cyc_diagnostics_exit(status);
  return status;
}
