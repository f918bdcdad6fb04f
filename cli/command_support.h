// What the commands share beyond commands.h: the help layout and the option helpers that
// need CLI11.
#pragma once

#include <CLI/CLI.hpp>
#include <map>
#include <string>

namespace orvena::cli {

// CLI11's help, laid out as orvena-cli's: the usage lines first (a command's own synopsis
// where it has one), then the description, arguments, options, commands and notes, with
// Slovak headings.
class THelpFormatter final : public CLI::Formatter {
 public:
  THelpFormatter();
  std::string make_help(const CLI::App* app, std::string name,
                        CLI::AppFormatMode mode) const override;
  std::string make_usage(const CLI::App* app, std::string name) const override;
  // A command in a list of commands: its name and the first sentence of its description.
  std::string make_subcommand(const CLI::App* sub) const override;
  // What follows an option's name: its value (no "excludes" lists, no type of an argument).
  std::string make_option_opts(const CLI::Option* option) const override;

  void SetSynopsis(const CLI::App* app, std::string lines) { synopsis_[app] = std::move(lines); }

 private:
  std::map<const CLI::App*, std::string> synopsis_;
};

// The usage lines of a command (one per line, each starting with "orvena-cli"), shown by its
// help instead of the line CLI11 would make.
void SetSynopsis(CLI::App& command, std::string lines);

}  // namespace orvena::cli
