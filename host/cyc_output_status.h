// Outputs that plugins write on their own (logs, reports): a failed write makes the run end with
// status 2, as for every output the host writes itself.
#pragma once

void cyc_host_output_failed();
bool cyc_host_output_failures();
