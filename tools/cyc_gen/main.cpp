// cyc_gen: translates the program of a cartridge image into chunk sources and tables.
//   cyc_gen [--seeds MISSLOG] DESCRIPTION.toml IMAGE.nes OUTDIR
//   cyc_gen --whole --namespace NS [--seeds MISSLOG] IMAGE.nes OUTDIR
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tools/cyc_gen/cyc_gen.h"

// Runs the translation as one pass: arguments are sorted into options and paths, the image is
// loaded, a description is derived from it or read from a file, and seed files are added before
// discovery and emission. Each stage works on what the earlier ones filled in, so the order
// matters. The first failure is reported on stderr and ends the run with status 2; success returns
// 0.
int main(int argc, char** argv) {
  std::vector<std::string> args;
  std::vector<std::string> seeds;
  std::string name_space;
  bool whole = false, quiet = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // As the last argument, --seeds has no value to take, so it drops through to the
    // unknown-option branch; --namespace does the same.
    if (a == "--seeds" && i + 1 < argc) {
      seeds.push_back(argv[++i]);
    } else if (a == "--namespace" && i + 1 < argc) {
      name_space = argv[++i];
    } else if (a == "--whole") {
      whole = true;
    } else if (a == "--quiet") {
      quiet = true;
    } else if (a.size() > 1 && a[0] == '-') {
      std::fprintf(stderr, "cyc_gen: unknown option %s\n", a.c_str());
      return 2;
    } else {
      args.push_back(a);
    }
  }
  if (args.size() != (whole ? 2u : 3u)) {
    std::fprintf(stderr,
                 "usage: cyc_gen [--seeds MISSLOG] DESCRIPTION.toml IMAGE.nes OUTDIR\n"
                 "       cyc_gen --whole --namespace NS [--seeds MISSLOG] IMAGE.nes OUTDIR\n");
    return 2;
  }
  std::string error;
  cyc_gen::description d;
  cyc_gen::image img;
  const std::string& image_path = args[whole ? 0 : 1];
  if (!cyc_gen::read_image(image_path, &img, &error)) {
    std::fprintf(stderr, "cyc_gen: %s\n", error.c_str());
    return 2;
  }
  if (whole) {
    if (name_space.empty()) {
      std::fprintf(stderr, "cyc_gen: --whole needs --namespace\n");
      return 2;
    }
    d.name_space = name_space;
    if (!cyc_gen::whole_image_rows(img, &d, &error)) {
      std::fprintf(stderr, "cyc_gen: %s: %s\n", image_path.c_str(), error.c_str());
      return 2;
    }
  } else {
    if (!cyc_gen::read_description(args[0], &d, &error)) {
      std::fprintf(stderr, "cyc_gen: %s\n", error.c_str());
      return 2;
    }
    // The command line wins over the description's own namespace. With a non-empty name, emit
    // leaves the program descriptor out of game_cyc.cpp.
    if (!name_space.empty()) d.name_space = name_space;
  }
  if (!d.seed_file.empty() && !cyc_gen::read_seed_file(d.seed_file, &d, &error)) {
    std::fprintf(stderr, "cyc_gen: %s\n", error.c_str());
    return 2;
  }
  for (const std::string& f : seeds)
    if (!cyc_gen::read_seed_file(f, &d, &error)) {
      std::fprintf(stderr, "cyc_gen: %s\n", error.c_str());
      return 2;
    }
  cyc_gen::translation t;
  if (!cyc_gen::discover(d, img, &t, &error)) {
    std::fprintf(stderr, "cyc_gen: %s: %s\n", image_path.c_str(), error.c_str());
    return 2;
  }
  std::string report;
  if (!cyc_gen::emit(d, img, t, args.back(), &report, &error)) {
    std::fprintf(stderr, "cyc_gen: %s\n", error.c_str());
    return 2;
  }
  // --quiet silences only this copy: emit has already put the same text in game_cyc_report.txt.
  if (!quiet) std::fputs(report.c_str(), stdout);
  return 0;
}
