// The process entry of both products.
#include <exception>
#include <new>

#include "host/cyc_host.h"
#include "host/cyc_output_status.h"
#include "host/pending_session.h"
#include "machine/hr_profile.h"

int main(int argc, char** argv) {
  cyc_diagnostics_startup();
  int status;
  // Nothing may end the process through an uncaught exception: it would abort without a word.
  try {
    status = host_main(argc, argv);
  } catch (const std::bad_alloc&) {
    cyc_diagnostics_error("out of memory\n");
    status = 2;
  } catch (const std::exception& e) {
    cyc_diagnostics_error("internal error: %s\n", e.what());
    status = 2;
  }
  if (!hr_pchist_finish() && (status == 0 || status == 1)) status = 2;
  if (status == 0 && cyc_host_output_failures()) status = 2;
  cyc_path_report_print(stdout, "exit");
  cyc_diagnostics_exit(status);
  return status;
}
