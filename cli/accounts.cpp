// orvena-cli accounts: the stored accounts, edited with the accounts dialog's rules.
#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "accounts/accounts_file.h"
#include "accounts/konto_check.h"
#include "accounts/konto_list.h"
#include "cli/accounts_password.h"
#include "cli/command_support.h"
#include "cli/commands.h"
#include "common/ansi_case.h"
#include "common/settings_folder.h"
#include "common/settings_lock.h"
#include "common/text.h"

namespace orvena::cli {
namespace {

// The value an option with an optional value gets when it is given alone ("--id"): the
// code is then taken from the environment or asked for, never from the command line.
constexpr const char* kAsk = "\x01";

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
  bool AskPassword = false, ClearPassword = false;
  bool ReplaceDamaged = false;
};

// The secrets that --password, --id and --webpid without a value ask for, as typed (UTF-8).
struct TSecrets {
  std::optional<std::string> Password, ID, WebPID;
};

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
  if (edits.ID && *edits.ID != kAsk && !ToField("--id", *edits.ID, 4, konto.ID, error))
    return false;
  if (edits.WebPID && *edits.WebPID != kAsk &&
      !ToField("--webpid", *edits.WebPID, 5, konto.WebPID, error))
    return false;
  if (edits.Rename && !ToField("NEW", *edits.Rename, 15, konto.Login, error)) return false;
  if (edits.ClearPassword) konto.Pass.clear();
  return true;
}

// Reads the secrets the edits ask for, in a fixed order: password, ID code, webPID code.
// False after saying what is missing: a script without a terminal must not clear or blank
// what is stored by mistake.
bool AskSecrets(TContext& context, const TEdits& edits, TSecrets& secrets) {
  struct TSecret {
    bool Wanted;
    const char* Env;
    const char* Prompt;
    const char* Missing;
    std::optional<std::string>* Into;
  };
  const TSecret wanted[] = {
      {edits.AskPassword, "ORVENA_PASSWORD", "Heslo: ", "heslo nebolo zadané", &secrets.Password},
      {edits.ID && *edits.ID == kAsk, "ORVENA_ID", "ID kód: ", "ID kód nebol zadaný", &secrets.ID},
      {edits.WebPID && *edits.WebPID == kAsk, "ORVENA_WEBPID",
       "WebPID kód: ", "webPID kód nebol zadaný", &secrets.WebPID},
  };
  for (const TSecret& secret : wanted) {
    if (!secret.Wanted) continue;
    *secret.Into = ReadAccountSecret(context.In, context.Err, secret.Env, secret.Prompt);
    if (!*secret.Into) {
      context.Err << "orvena-cli: " << secret.Missing << " (ani v " << secret.Env
                  << "); nič sa nezapísalo\n";
      return false;
    }
  }
  return true;
}

// Stores the secrets that were read into the account's fields.
bool ApplySecrets(const TSecrets& secrets, TKonto& konto, std::string& error) {
  if (secrets.Password && !ToField("heslo", *secrets.Password, 15, konto.Pass, error)) return false;
  if (secrets.ID && !ToField("ID kód", *secrets.ID, 4, konto.ID, error)) return false;
  if (secrets.WebPID && !ToField("webPID kód", *secrets.WebPID, 5, konto.WebPID, error))
    return false;
  return true;
}

void List(TContext& context, const TKontoList& list, bool json) {
  if (json) {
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
    return;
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
}

constexpr const char* kFlags =
    "FLAGS: --usage|--no-usage --invoices|--no-invoices --fast|--no-fast --sn SN\n"
    "       --id [CODE] --webpid [CODE] --no-webpid|--use-webpid --password|--no-password\n"
    "       --replace-damaged";

class TAccountsCommand final : public TCommand {
 public:
  CLI::App* Define(CLI::App& parent) override {
    CLI::App* app = parent.add_subcommand(
        "accounts",
        "Spravuje uložené kontá podľa pravidiel dialógu Kontá. Odmietnutá zmena vypíše správu\n"
        "dialógu, nič nezapíše a skončí kódom 2. LOGIN sa hľadá bez ohľadu na veľkosť písmen.");
    app->require_subcommand(1);
    SetSynopsis(*app, std::string("orvena-cli accounts list [--format tsv|json]\n"
                                  "orvena-cli accounts add LOGIN [FLAGS]\n"
                                  "orvena-cli accounts set LOGIN [FLAGS] [--rename NEW]\n"
                                  "orvena-cli accounts delete LOGIN [--replace-damaged]\n") +
                          kFlags);

    list_ = app->add_subcommand(
        "list",
        "Vypíše kontá v poradí dialógu. tsv: riadok hlavičky\n"
        "  login usage invoices fast sn id webpid no_webpid has_password\n"
        "a riadok na konto (príznaky 1/0); json: pole objektov s týmito kľúčmi (príznaky\n"
        "true/false). Heslá sa nikdy nevypisujú.");
    SetSynopsis(*list_, "orvena-cli accounts list [--format tsv|json]");
    AddFormatOption(*list_, format_);

    add_ = app->add_subcommand(
        "add",
        "Pridá konto. Nové konto sťahuje len výpis minút, SMS/MMS a dát, kým FLAGS\n"
        "nepovedia inak.");
    SetSynopsis(*add_, std::string("orvena-cli accounts add LOGIN [FLAGS]\n") + kFlags);
    add_->add_option("LOGIN", login_, "prihlasovacie meno (najviac 15 znakov)")->required();
    DefineEdits(*add_);

    set_ = app->add_subcommand("set", "Zmení uložené konto.");
    SetSynopsis(*set_,
                std::string("orvena-cli accounts set LOGIN [FLAGS] [--rename NEW]\n") + kFlags);
    set_->add_option("LOGIN", login_, "prihlasovacie meno uloženého konta")->required();
    DefineEdits(*set_);
    set_->add_option_function<std::string>(
            "--rename", [this](const std::string& value) { edits_.Rename = value; },
            "nové prihlasovacie meno")
        ->type_name("NEW");

    delete_ = app->add_subcommand("delete", "Zmaže uložené konto.");
    SetSynopsis(*delete_, "orvena-cli accounts delete LOGIN [--replace-damaged]");
    delete_->add_option("LOGIN", login_, "prihlasovacie meno uloženého konta")->required();
    for (CLI::App* sub : {add_, set_, delete_})
      sub->add_flag("--replace-damaged", edits_.ReplaceDamaged,
                    "nahradí súbor s nastaveniami, aj keď je poškodený alebo sa nedá prečítať");
    return app;
  }

  int Run(TContext& context) override;

 private:
  // The FLAGS of add and set. Without a value, --id and --webpid take the code from
  // ORVENA_ID and ORVENA_WEBPID or ask for it, as --password does.
  void DefineEdits(CLI::App& app) {
    const auto pair = [&](const char* on, const char* off, std::optional<bool>& field,
                          const char* onHelp, const char* offHelp) {
      auto* yes = app.add_flag_callback(
          on, [&field] { field = true; }, onHelp);
      auto* no = app.add_flag_callback(
          off, [&field] { field = false; }, offHelp);
      yes->excludes(no);
    };
    pair("--usage", "--no-usage", edits_.Orvena, "sťahovať výpis minút, SMS/MMS a dát",
         "nesťahovať ho");
    pair("--invoices", "--no-invoices", edits_.Faktury, "sťahovať faktúry", "nesťahovať ich");
    pair("--fast", "--no-fast", edits_.Rychly, "sťahovať výpis dátového zariadenia",
         "nesťahovať ho");
    pair("--no-webpid", "--use-webpid", edits_.NoWebPID, "nepoužívať webPID kód",
         "používať webPID kód");
    app.add_option_function<std::string>(
           "--sn", [this](const std::string& value) { edits_.SN = value; },
           "výrobné číslo dátového zariadenia (najviac 14 znakov)")
        ->type_name("SN");
    const auto code = [&](const char* name, std::optional<std::string>& field, const char* help) {
      app.add_option_function<std::string>(
             name, [&field](const std::string& value) { field = value; }, help)
          ->expected(0, 1)
          ->default_str(kAsk)
          ->option_text("[CODE]");
    };
    code("--id", edits_.ID, "ID kód, 4 znaky (bez hodnoty: z ORVENA_ID alebo otázka)");
    code("--webpid", edits_.WebPID,
         "webPID kód, 5 znakov (bez hodnoty: z ORVENA_WEBPID alebo otázka)");
    auto* ask = app.add_flag("--password", edits_.AskPassword,
                             "heslo z ORVENA_PASSWORD, inak otázka (nikdy argument)");
    auto* clear = app.add_flag("--no-password", edits_.ClearPassword, "zmaže uložené heslo");
    ask->excludes(clear);
  }

  CLI::App *list_ = nullptr, *add_ = nullptr, *set_ = nullptr, *delete_ = nullptr;
  std::string login_, format_ = "tsv";
  TEdits edits_;
};

int TAccountsCommand::Run(TContext& context) {
  const TSettingsFolder folder = GetSettingsFolder(context.Config);
  if (!folder.Ok()) {
    context.Err << ToTerminal(folder.Error) << "\n";
    return kExitNotStarted;
  }
  const std::string file = SettingsFileName(folder);
  const bool edits = !list_->parsed();

  // Asked before the lock is taken, so that a slow answer keeps no other copy waiting.
  TSecrets secrets;
  if (edits && !AskSecrets(context, edits_, secrets)) return kExitNotStarted;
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
    if (stored.Load.State == TSettingsState::Unreadable && !(edits && edits_.ReplaceDamaged))
      return kExitFailed;
    if (edits && !stored.Load.MayReplace() && !edits_.ReplaceDamaged) {
      context.Err << "orvena-cli: nič sa nezapísalo; --replace-damaged súbor nahradí\n";
      return kExitFailed;
    }
  }
  TKontoList list;
  for (const auto& konto : stored.Accounts) list.Add(konto);
  if (!edits) {
    List(context, list, format_ == "json");
    return kExitOk;
  }

  // A new login must be one the file keeps; an existing one is only looked up, so that an
  // account stored by other means can still be changed or deleted.
  const bool adding = add_->parsed();
  std::string error;
  std::string login = Utf8ToCp1250(login_);
  if (adding && !ToField("LOGIN", login_, 15, login, error)) {
    context.Err << "orvena-cli: " << error << "\n";
    return kExitNotStarted;
  }
  const int index = adding ? -1 : list.IndexOf(login);
  if (!adding && index < 0) {
    context.Err << "orvena-cli: nie je uložené konto \"" << login_ << "\"\n";
    return kExitNotStarted;
  }

  std::optional<std::string> lastUser;
  if (!stored.LastUser.empty()) lastUser = stored.LastUser;
  if (delete_->parsed()) {
    list.Delete(index);
  } else {
    TKonto fields = adding ? NewKonto(list) : list[index];
    if (adding) fields.Login = login;
    if (!ApplyEdits(edits_, fields, error)) {
      context.Err << "orvena-cli: " << error << "\n";
      return kExitNotStarted;
    }
    if (const TKontoCheck check = CheckKonto(list, index, fields); check != TKontoCheck::Ok) {
      context.Err << ToTerminal(KontoCheckMessage(check)) << "\n";
      return kExitNotStarted;
    }
    if (!ApplySecrets(secrets, fields, error)) {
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

}  // namespace

std::unique_ptr<TCommand> NewAccountsCommand() {
  return std::make_unique<TAccountsCommand>();
}

}  // namespace orvena::cli
