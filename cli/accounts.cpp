// orvena-cli accounts: the stored accounts, edited with the accounts dialog's rules.
#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "accounts/accounts_file.h"
#include "accounts/konto_check.h"
#include "accounts/konto_list.h"
#include "cli/accounts_password.h"
#include "cli/commands.h"
#include "common/ansi_case.h"
#include "common/settings_folder.h"
#include "common/settings_lock.h"
#include "common/text.h"

namespace orvena::cli {
namespace {

constexpr std::string_view kHelp =
    "Usage: orvena-cli [GLOBAL OPTIONS] accounts list [--format tsv|json]\n"
    "       orvena-cli [GLOBAL OPTIONS] accounts add LOGIN [FLAGS]\n"
    "       orvena-cli [GLOBAL OPTIONS] accounts set LOGIN [FLAGS] [--rename NEW]\n"
    "       orvena-cli [GLOBAL OPTIONS] accounts delete LOGIN\n"
    "\n"
    "FLAGS: --usage|--no-usage --invoices|--no-invoices --fast|--no-fast --sn SN --id CODE\n"
    "       --webpid CODE --no-webpid|--use-webpid --password|--no-password\n"
    "add, set and delete also take --replace-damaged: the settings file is replaced even when\n"
    "it is damaged or cannot be read (without it such a change exits with 1).\n"
    "\n"
    "Edits the stored accounts with the accounts dialog's rules and messages; a refused change\n"
    "prints the message, writes nothing and exits with 2. A new account downloads the usage\n"
    "statement only unless FLAGS say otherwise. LOGIN is matched without regard to case.\n"
    "--password takes the password from $ORVENA_PASSWORD, else asks for it on the terminal\n"
    "(without echo) or reads one line of standard input; end of input clears it.\n"
    "Limits: LOGIN and the password 15 characters, --id 4, --webpid 5, --sn 14; no control\n"
    "characters and no blank at either end, since the settings file cannot keep them.\n"
    "\n"
    "list --format tsv (the default): a header line, then one line per account in the\n"
    "dialog's order, fields separated by tabs:\n"
    "  login usage invoices fast sn id webpid no_webpid has_password\n"
    "with 1 or 0 for the flags. list --format json: an array of objects with those keys,\n"
    "flags as true/false. Passwords are never printed.\n";

// Windows-1250 text for the terminal: UTF-8 with plain line ends.
std::string ToTerminal(std::string_view text) {
  std::string utf8 = Cp1250ToUtf8(text);
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t k = 0; k < utf8.size(); ++k) {
    if (utf8[k] == '\r' && k + 1 < utf8.size() && utf8[k + 1] == '\n') continue;
    out += utf8[k];
  }
  return out;
}

struct TEdits {
  std::optional<bool> Orvena, Faktury, Rychly, NoWebPID;
  std::optional<std::string> SN, ID, WebPID, Rename;  // UTF-8, as given
  enum class TPassword { Keep, Ask, Clear } Password = TPassword::Keep;
  bool ReplaceDamaged = false;
};

bool ParseEdits(const std::vector<std::string>& args, std::size_t from, bool allowRename,
                TEdits& edits, std::string& error) {
  for (std::size_t k = from; k < args.size(); ++k) {
    const std::string& arg = args[k];
    const auto value = [&](std::optional<std::string>& into) {
      if (k + 1 >= args.size()) {
        error = arg + " needs a value";
        return false;
      }
      into = args[++k];
      return true;
    };
    if (arg == "--usage" || arg == "--no-usage") {
      edits.Orvena = arg == "--usage";
    } else if (arg == "--invoices" || arg == "--no-invoices") {
      edits.Faktury = arg == "--invoices";
    } else if (arg == "--fast" || arg == "--no-fast") {
      edits.Rychly = arg == "--fast";
    } else if (arg == "--no-webpid" || arg == "--use-webpid") {
      edits.NoWebPID = arg == "--no-webpid";
    } else if (arg == "--replace-damaged") {
      edits.ReplaceDamaged = true;
    } else if (arg == "--password") {
      edits.Password = TEdits::TPassword::Ask;
    } else if (arg == "--no-password") {
      edits.Password = TEdits::TPassword::Clear;
    } else if (arg == "--sn") {
      if (!value(edits.SN)) return false;
    } else if (arg == "--id") {
      if (!value(edits.ID)) return false;
    } else if (arg == "--webpid") {
      if (!value(edits.WebPID)) return false;
    } else if (arg == "--rename" && allowRename) {
      if (!value(edits.Rename)) return false;
    } else {
      error = "unknown argument \"" + arg + "\"";
      return false;
    }
  }
  return true;
}

// A field as the settings file stores it, refused when the file could not keep it or the
// dialog could not have taken it.
bool ToField(std::string_view what, std::string_view utf8, std::size_t maxChars, std::string& field,
             std::string& error) {
  const TFieldProblem problem = CheckFieldText(utf8, maxChars, field);
  if (problem == TFieldProblem::None) return true;
  error = Cp1250ToUtf8(FieldProblemMessage(problem, Utf8ToCp1250(what), maxChars));
  return false;
}

bool ApplyEdits(const TEdits& edits, TKonto& konto, std::string& error) {
  if (edits.Orvena) konto.Orvena = *edits.Orvena;
  if (edits.Faktury) konto.Faktury = *edits.Faktury;
  if (edits.Rychly) konto.Rychly = *edits.Rychly;
  if (edits.NoWebPID) konto.NoWebPID = *edits.NoWebPID;
  if (edits.SN && !ToField("--sn", *edits.SN, 14, konto.SN, error)) return false;
  if (edits.ID && !ToField("--id", *edits.ID, 4, konto.ID, error)) return false;
  if (edits.WebPID && !ToField("--webpid", *edits.WebPID, 5, konto.WebPID, error)) return false;
  if (edits.Rename && !ToField("NEW", *edits.Rename, 15, konto.Login, error)) return false;
  if (edits.Password == TEdits::TPassword::Clear) konto.Pass.clear();
  return true;
}

int List(TContext& context, const TKontoList& list) {
  std::string format = "tsv";
  for (std::size_t k = 1; k < context.Args.size(); ++k) {
    if (context.Args[k] == "--format" && k + 1 < context.Args.size()) {
      format = context.Args[++k];
    } else {
      context.Err << "orvena-cli: unknown argument \"" << context.Args[k] << "\"\n";
      return kExitNotStarted;
    }
  }
  if (format == "json") {
    auto out = nlohmann::ordered_json::array();
    for (const auto& konto : list.Items()) {
      out.push_back({{"login", Cp1250ToUtf8(konto.Login)},
                     {"usage", konto.Orvena},
                     {"invoices", konto.Faktury},
                     {"fast", konto.Rychly},
                     {"sn", Cp1250ToUtf8(konto.SN)},
                     {"id", Cp1250ToUtf8(konto.ID)},
                     {"webpid", Cp1250ToUtf8(konto.WebPID)},
                     {"no_webpid", konto.NoWebPID},
                     {"has_password", !konto.Pass.empty()}});
    }
    context.Out << out.dump(2) << "\n";
    return kExitOk;
  }
  if (format != "tsv") {
    context.Err << "orvena-cli: --format takes tsv or json\n";
    return kExitNotStarted;
  }
  const auto flag = [](bool value) { return value ? "1" : "0"; };
  context.Out << "login\tusage\tinvoices\tfast\tsn\tid\twebpid\tno_webpid\thas_password\n";
  for (const auto& konto : list.Items()) {
    context.Out << Cp1250ToUtf8(konto.Login) << '\t' << flag(konto.Orvena) << '\t'
                << flag(konto.Faktury) << '\t' << flag(konto.Rychly) << '\t'
                << Cp1250ToUtf8(konto.SN) << '\t' << Cp1250ToUtf8(konto.ID) << '\t'
                << Cp1250ToUtf8(konto.WebPID) << '\t' << flag(konto.NoWebPID) << '\t'
                << flag(!konto.Pass.empty()) << '\n';
  }
  return kExitOk;
}

}  // namespace

int RunAccounts(TContext& context) {
  const auto& args = context.Args;
  if (!args.empty() && (args[0] == "--help" || args[0] == "-h")) {
    context.Out << kHelp;
    return kExitOk;
  }
  const std::string command = args.empty() ? std::string() : args[0];
  const bool edits = command == "add" || command == "set" || command == "delete";
  if (command != "list" && !edits) {
    context.Err << "orvena-cli: accounts takes list, add, set or delete\n" << kHelp;
    return kExitNotStarted;
  }
  if (edits && args.size() < 2) {
    context.Err << "orvena-cli: accounts " << command << " needs LOGIN\n";
    return kExitNotStarted;
  }

  TEdits wanted;
  std::string error;
  if (command == "delete" && args.size() > 2 &&
      (args.size() > 3 || args[2] != "--replace-damaged")) {
    context.Err << "orvena-cli: unknown argument \"" << args.back() << "\"\n";
    return kExitNotStarted;
  }
  wanted.ReplaceDamaged = command == "delete" && args.size() > 2;
  if ((command == "add" || command == "set") &&
      !ParseEdits(args, 2, command == "set", wanted, error)) {
    context.Err << "orvena-cli: " << error << "\n";
    return kExitNotStarted;
  }

  const TSettingsFolder folder = GetSettingsFolder(context.Config);
  if (!folder.Ok()) {
    context.Err << ToTerminal(folder.Error) << "\n";
    return kExitNotStarted;
  }
  const std::string file = SettingsFileName(folder);

  // Asked before the lock is taken, so that a slow answer keeps no other copy waiting.
  std::optional<std::string> typedPassword;
  if (edits && wanted.Password == TEdits::TPassword::Ask)
    typedPassword = ReadAccountPassword(context.In, context.Err, "Heslo: ");
  // A change reads, changes and writes the file under the folder's lock, so that two
  // running copies never lose each other's change.
  std::optional<TSettingsLock> lock;
  if (edits) {
    lock.emplace(file);
    if (!lock->Ok()) {
      context.Err << "orvena-cli: " << lock->Error() << "\n";
      return kExitFailed;
    }
  }

  const TAccountsFile stored = LoadAccounts(file);
  if (const std::string problem = SettingsStateText(stored.Load); !problem.empty()) {
    context.Err << "orvena-cli: " << ToTerminal(problem) << "\n";
    // Writing now would replace accounts that we could not read, or read only in part.
    if (stored.Load.State == TSettingsState::Unreadable && !(edits && wanted.ReplaceDamaged))
      return kExitFailed;
    if (edits && !stored.Load.MayReplace() && !wanted.ReplaceDamaged) {
      context.Err << "orvena-cli: nothing was written; --replace-damaged replaces the file\n";
      return kExitFailed;
    }
  }
  TKontoList list;
  for (const auto& konto : stored.Accounts) list.Add(konto);
  if (command == "list") return List(context, list);

  // A new login must be one the file keeps; an existing one is only looked up, so that an
  // account stored by other means can still be changed or deleted.
  std::string login = Utf8ToCp1250(args[1]);
  if (command == "add" && !ToField("LOGIN", args[1], 15, login, error)) {
    context.Err << "orvena-cli: " << error << "\n";
    return kExitNotStarted;
  }
  const int index = command == "add" ? -1 : list.IndexOf(login);
  if (command != "add" && index < 0) {
    context.Err << "orvena-cli: no stored account \"" << args[1] << "\"\n";
    return kExitNotStarted;
  }

  std::optional<std::string> lastUser;
  if (!stored.LastUser.empty()) lastUser = stored.LastUser;
  if (command == "delete") {
    list.Delete(index);
  } else {
    TKonto fields = command == "add" ? NewKonto(list) : list[index];
    if (command == "add") fields.Login = login;
    if (!ApplyEdits(wanted, fields, error)) {
      context.Err << "orvena-cli: " << error << "\n";
      return kExitNotStarted;
    }
    if (const TKontoCheck check = CheckKonto(list, index, fields); check != TKontoCheck::Ok) {
      context.Err << ToTerminal(KontoCheckMessage(check)) << "\n";
      return kExitNotStarted;
    }
    if (typedPassword && !ToField("the password", *typedPassword, 15, fields.Pass, error)) {
      context.Err << "orvena-cli: " << error << "\n";
      return kExitNotStarted;
    }
    if (index >= 0 && lastUser && AnsiSameText(*lastUser, list[index].Login))
      lastUser = fields.Login;
    if (index >= 0)
      list.Set(index, std::move(fields));
    else
      list.Add(std::move(fields));
  }

  if (const TAccountsSave saved = SaveAccounts(file, list.Items(), lastUser); !saved) {
    context.Err << "orvena-cli: " << ToTerminal(AccountsSaveText(saved)) << "\n";
    return kExitFailed;
  }
  return kExitOk;
}

}  // namespace orvena::cli
