// orvena-cli: the download session, parsers, accounts and update check without a window.
#include <CLI/CLI.hpp>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "cli/command_support.h"
#include "cli/commands.h"
#include "common/config.h"

namespace {

using namespace orvena;

constexpr const char* kVersion = "orvena-cli " ORVENA_VERSION;

// "orvena-cli" plus the chosen command and subcommand, as far as the parse got.
std::string ChosenPath(const CLI::App& app) {
  std::string path = app.get_name();
  const CLI::App* at = &app;
  while (true) {
    const auto chosen = at->get_subcommands();
    if (chosen.empty()) break;
    at = chosen.front();
    path += " " + at->get_name();
  }
  return path;
}

// The deepest command the parse chose (the program itself when none).
const CLI::App& ChosenApp(const CLI::App& app) {
  const CLI::App* at = &app;
  while (!at->get_subcommands().empty()) at = at->get_subcommands().front();
  return *at;
}

// A command where one was required and a word that names none stood: an unknown command.
std::string RefusalText(const CLI::App& app, const CLI::ParseError& error) {
  const CLI::App& chosen = ChosenApp(app);
  if (dynamic_cast<const CLI::RequiredError*>(&error) != nullptr &&
      !chosen.get_subcommands({}).empty())
    for (const auto& word : app.remaining(true))
      if (!word.empty() && word.front() != '-') return "neznámy príkaz \"" + word + "\"";
  return CommandLineErrorText(error);
}

// Every command and subcommand: the help flag among the other options, and the program's
// footer replaced by a pointer to the global options.
void FinishCommands(CLI::App& app, const std::string& programFooter) {
  for (CLI::App* sub : app.get_subcommands({})) {
    sub->group("Príkazy");
    if (CLI::Option* help = sub->get_help_ptr()) help->group("Voľby");
    if (sub->get_footer() == programFooter)
      sub->footer("Globálne voľby (pred príkazom aj za ním): orvena-cli --help.");
    FinishCommands(*sub, programFooter);
  }
}

// `orvena-cli help [COMMAND [SUBCOMMAND]]`: the help of what is named.
int PrintHelpOf(const CLI::App& app, const std::vector<std::string>& topic) {
  const CLI::App* at = &app;
  std::string path = app.get_name();
  for (const auto& name : topic) {
    const CLI::App* next = nullptr;
    for (const CLI::App* sub : at->get_subcommands({}))
      if (sub->get_name() == name) next = sub;
    if (next == nullptr) {
      std::cerr << "orvena-cli: neznámy príkaz \"" << name << "\" (pomoc: " << path << " --help)\n";
      return cli::kExitNotStarted;
    }
    at = next;
    path += " " + name;
  }
  // Straight to the formatter: help() would show the chosen command's, that is help's own.
  std::cout << at->get_formatter()->make_help(at, path, CLI::AppFormatMode::Normal);
  return cli::kExitOk;
}

}  // namespace

int main(int argc, char** argv) {
  TConfig config;
  for (const auto& problem : ApplyInstallationConfig(config))
    std::cerr << "orvena-cli: " << problem << "\n";

  CLI::App app(
      "Sťahuje výpisy zo samoobslužného portálu Orvena bez okna, tak ako tlačidlo \"Stiahnuť\n"
      "výpis\" v okne programu orvena, a spravuje uložené kontá. Globálne voľby môžu stáť pred\n"
      "príkazom aj za ním. Zmluva pre skripty: docs/cli.md.",
      "orvena-cli");
  auto formatter = std::make_shared<cli::THelpFormatter>();
  app.formatter(formatter);
  app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast)->group("Voľby");
  AddGlobalOptions(app, config, kVersion);
  app.require_subcommand(1);
  app.fallthrough();  // global options after the command
  cli::SetSynopsis(app, "orvena-cli [GLOBÁLNE VOĽBY] PRÍKAZ [ARGUMENTY]");
  app.footer(
      "Pomoc k príkazu: orvena-cli PRÍKAZ --help alebo orvena-cli help PRÍKAZ.\n"
      "Návratový kód: 0 úspech, 1 zlyhanie, 2 chybný príkazový riadok alebo nastavenie,\n"
      "3 download bez niektorého výpisu, 130 prerušené klávesmi Ctrl+C.");

  std::vector<std::unique_ptr<cli::TCommand>> commands = cli::Commands();
  std::vector<std::pair<CLI::App*, cli::TCommand*>> defined;
  for (auto& command : commands) defined.emplace_back(command->Define(app), command.get());
  std::vector<std::string> topic;
  CLI::App* help = app.add_subcommand("help", "Vypíše pomoc k príkazu.");
  help->add_option("PRÍKAZ", topic, "príkaz (pri accounts aj jeho podpríkaz)");
  cli::SetSynopsis(*help, "orvena-cli help [PRÍKAZ [PODPRÍKAZ]]");
  FinishCommands(app, app.get_footer());

  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    std::cout << app.help();  // the help of the command given, if any
    return cli::kExitOk;
  } catch (const CLI::CallForVersion& version) {
    std::cout << version.what() << "\n";
    return cli::kExitOk;
  } catch (const CLI::ParseError& error) {
    std::cerr << "orvena-cli: " << RefusalText(app, error) << " (pomoc: " << ChosenPath(app)
              << " --help)\n";
    return cli::kExitNotStarted;
  }

  if (help->parsed()) return PrintHelpOf(app, topic);
  for (const auto& [sub, command] : defined) {
    if (!sub->parsed()) continue;
    cli::TContext context{config, ChosenPath(app), std::cin, std::cout, std::cerr};
    return command->Run(context);
  }
  return cli::kExitNotStarted;  // require_subcommand leaves no way here
}
