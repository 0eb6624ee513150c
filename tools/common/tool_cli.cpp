#include "tool_cli.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "nani_names.h"

namespace {

constexpr int maxOptions = 32;

void printUsage(const ToolCli& cli, FILE* out) { fprintf(out, "usage: %s %s\n", cli.name, cli.usage); }

}  // namespace

int toolUsageError(const ToolCli& cli, const char* format, ...) {
  fprintf(stderr, "%s: ", cli.name);
  va_list args;
  va_start(args, format);
  vfprintf(stderr, format, args);
  va_end(args);
  fputc('\n', stderr);
  printUsage(cli, stderr);
  return 2;
}

int toolNextOption(const ToolCli& cli, int argc, char** argv, const option* longOptions, int* status) {
  // The tool's own options and the two every tool has, rebuilt on each call
  // (a few dozen bytes) so that no state outlives a scan.
  option all[maxOptions + 3] = {};
  int count = 0;
  while (longOptions[count].name && count < maxOptions) {
    all[count] = longOptions[count];
    ++count;
  }
  all[count++] = {"help", no_argument, nullptr, 'h'};
  all[count++] = {"version", no_argument, nullptr, 'V'};

  opterr = 0;  // the messages below name the tool and add the usage line
  // The leading ':' tells a missing value (':') from an unknown option ('?').
  int index = -1;
  const int c = getopt_long(argc, argv, ":hV", all, &index);
  // What the user typed for the option just read, up to any "=", for the
  // messages.
  char typed[64] = "";
  if (optind > 0 && optind <= argc) {
    snprintf(typed, sizeof typed, "%s", argv[optind - 1]);
    if (char* equals = strchr(typed, '=')) *equals = 0;
  }
  switch (c) {
    case 'h':
      printUsage(cli, stdout);
      fputs(cli.help, stdout);
      *status = 0;
      return toolStop;
    case 'V':
      printf("%s %s\n", cli.name, NANI_VERSION);
      *status = 0;
      return toolStop;
    case ':': *status = toolUsageError(cli, "%s needs a value", typed); return toolStop;
    case '?':
      // A short option's letter; a long one as typed ("--help=x" is unknown
      // too: help takes no value).
      if (optopt && strncmp(typed, "--", 2) != 0)
        *status = toolUsageError(cli, "unknown option '-%c'", optopt);
      else
        *status = toolUsageError(cli, "unknown option '%s'", argv[optind - 1]);
      return toolStop;
    default:
      // "--music ''" names nothing; refused here rather than by each tool.
      if (optarg && !*optarg) {
        *status = toolUsageError(cli, "--%s needs a value", index >= 0 ? all[index].name : "option");
        return toolStop;
      }
      return c;
  }
}
