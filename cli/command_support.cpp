#include "cli/command_support.h"

#include <ostream>
#include <sstream>

#include "cli/commands.h"
#include "net/http_thread.h"
#include "net/traffic_log.h"

namespace orvena::cli {

THelpFormatter::THelpFormatter() {
  label("Usage", "Použitie");
  label("OPTIONS", "VOĽBY");
  label("SUBCOMMAND", "PRÍKAZ");
  label("SUBCOMMANDS", "PRÍKAZY");
  label("Positionals", "Argumenty");
  label("REQUIRED", "");
  label("Excludes", "vylučuje");
  label("Needs", "potrebuje");
  column_width(32);
}

std::string THelpFormatter::make_help(const CLI::App* app, std::string name,
                                      CLI::AppFormatMode mode) const {
  if (mode == CLI::AppFormatMode::Sub) return make_expanded(app);
  std::ostringstream out;
  out << make_usage(app, name);
  if (const std::string description = make_description(app); !description.empty())
    out << '\n' << description;
  out << make_positionals(app) << make_groups(app, mode) << make_subcommands(app, mode);
  if (const std::string footer = make_footer(app); !footer.empty()) out << '\n' << footer;
  return out.str();
}

std::string THelpFormatter::make_usage(const CLI::App* app, std::string name) const {
  const auto it = synopsis_.find(app);
  if (it == synopsis_.end()) return CLI::Formatter::make_usage(app, std::move(name));
  // Further lines line up under the first.
  const std::string lead = get_label("Usage") + ": ";
  std::string out = lead;
  for (const char c : it->second) {
    out += c;
    if (c == '\n') out += std::string(lead.size() - 1, ' ');  // "Použitie" has a 2-byte letter
  }
  if (out.back() != '\n') out += '\n';
  return out;
}

std::string THelpFormatter::make_subcommand(const CLI::App* sub) const {
  std::string summary = sub->get_description();
  if (const auto end = summary.find(". "); end != std::string::npos) summary.resize(end + 1);
  if (const auto end = summary.find(".\n"); end != std::string::npos) summary.resize(end + 1);
  for (char& c : summary)
    if (c == '\n') c = ' ';
  std::ostringstream out;
  CLI::detail::format_help(out, sub->get_name(), summary, get_column_width());
  return out.str();
}

std::string THelpFormatter::make_option_opts(const CLI::Option* option) const {
  if (!option->get_option_text().empty()) return " " + option->get_option_text();
  if (option->get_positional() || option->get_type_size() == 0) return {};
  return " " + option->get_type_name();
}

void SetSynopsis(CLI::App& command, std::string lines) {
  if (auto formatter = std::dynamic_pointer_cast<THelpFormatter>(command.get_formatter()))
    formatter->SetSynopsis(&command, std::move(lines));
}

int RefuseCommandLine(TContext& context, std::string_view message) {
  context.Err << "orvena-cli: " << message << " (pomoc: " << context.Path << " --help)\n";
  return kExitNotStarted;
}

bool PassesStartChecks(TContext& context) {
  const auto problems = CheckConfig(context.Config);
  for (const auto& problem : problems) context.Err << "orvena-cli: " << problem << "\n";
  return problems.empty();
}

void AnnounceTrafficLog(TContext& context, const std::string& url) {
  if (!context.Config.TrafficLog) return;
  const TNetSettings net = NetSettingsFor(context.Config);
  context.Err << "orvena-cli: záznam komunikácie (-o): " << net.LogFolder << "logs/"
              << TrafficLogName(url) << ".log\n";
}

void AddFormatOption(CLI::App& command, std::string& format, bool withCsv) {
  command
      .add_option("--format", format,
                  withCsv ? "tsv (predvolený): text s tabulátormi; csv: RFC 4180; json: jeden "
                            "objekt JSON"
                          : "tsv (predvolený): text s tabulátormi; json: jeden objekt JSON")
      ->type_name(withCsv ? "tsv|json|csv" : "tsv|json")
      ->check(CLI::Validator(
          [withCsv](const std::string& value) {
            if (value == "tsv" || value == "json" || (withCsv && value == "csv"))
              return std::string();
            return std::string(withCsv ? "čaká sa tsv, json alebo csv" : "čaká sa tsv alebo json") +
                   ", nie \"" + value + "\"";
          },
          std::string()));
}

}  // namespace orvena::cli
