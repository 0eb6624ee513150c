// The command line every nani tool reads the same way: getopt_long (options
// and operands in any order, "--" ends the options, long names may be
// shortened), -h/--help to standard output with status 0, -V/--version, and
// after a mistake the mistake and one usage line on standard error, status 2.
//
//   static const option longOptions[] = {{"fps", required_argument, nullptr, 'f'}, {}};
//   int status;
//   for (int c; (c = toolNextOption(cli, argc, argv, longOptions, &status)) != -1;) {
//     if (c == toolStop) return status;
//     ...  // c is an option's val, its value in optarg
//   }
//   // operands: argv[optind] .. argv[argc - 1]
#pragma once
#include <getopt.h>

#include <cstddef>
#include <cstdint>

#include "number_text.h"  // parseDecimal, parseWhole: numbers read strictly

struct ToolCli {
  const char* name;   // "nani-replay"
  const char* usage;  // the synopsis after the name, on one line
  const char* help;   // what --help prints below the usage line, each line ending in '\n'
};

// toolNextOption's answer when the tool should exit with *status.
constexpr int toolStop = -2;

// The next option's val (long options only: a table without short letters,
// plus -h/--help and -V/--version, which are answered here), -1 when the
// options are done, or toolStop after help, version or a mistake (unknown
// option, missing or empty value) was printed. getopt_long's own state:
// optind = 0 starts a new scan.
int toolNextOption(const ToolCli& cli, int argc, char** argv, const option* longOptions, int* status);

// Prints "NAME: MESSAGE" and the usage line to standard error; returns 2.
int toolUsageError(const ToolCli& cli, const char* format, ...) __attribute__((format(printf, 2, 3)));
