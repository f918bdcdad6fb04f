// orvena-cli accounts: the stored accounts, edited with the accounts dialog's rules.
#include <CLI/CLI.hpp>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <system_error>

#include "accounts/accounts_file.h"
#include "accounts/konto_check.h"
#include "accounts/konto_list.h"
#include "cli/accounts_password.h"
#include "cli/command_support.h"
#include "cli/commands.h"
#include "common/ansi_case.h"
#include "common/settings_folder.h"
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
};

// A field as the settings file stores it, refused when the file could not keep it or the
// dialog could not have taken it.
bool ToField(std::string_view what, std::string_view utf8, std::size_t maxChars, std::string& field,
             std::string& error) {
  std::string cp1250 = Utf8ToCp1250(utf8);
  if (Cp1250ToUtf8(cp1250) != utf8) {
    error = std::string(what) + " obsahuje znaky, ktoré Windows-1250 nepozná";
    return false;
  }
  for (const char c : cp1250) {
    if (static_cast<unsigned char>(c) < 0x20) {
      error = std::string(what) + " nesmie obsahovať riadiace znaky";
      return false;
    }
  }
  if (!cp1250.empty() && (cp1250.front() == ' ' || cp1250.back() == ' ')) {
    error = std::string(what) + " nesmie začínať ani končiť medzerou";
    return false;
  }
  if (cp1250.size() > maxChars) {
    const char* chars = maxChars == 1 ? " znak" : maxChars <= 4 ? " znaky" : " znakov";
    error = std::string(what) + " môže mať najviac " + std::to_string(maxChars) + chars;
    return false;
  }
  field = std::move(cp1250);
  return true;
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

// The secrets the edits ask for, read in a fixed order: password, ID code, webPID code.
// False after saying what is missing.
bool AskSecrets(TContext& context, const TEdits& edits, TKonto& konto) {
  struct TSecret {
    bool Wanted;
    const char* Env;
    const char* Prompt;
    const char* Name;
    const char* Missing;
    std::size_t MaxChars;
    std::string* Field;
  };
  const TSecret secrets[] = {
      {edits.AskPassword, "ORVENA_PASSWORD", "Heslo: ", "heslo", "heslo nebolo zadané", 15,
       &konto.Pass},
      {edits.ID && *edits.ID == kAsk, "ORVENA_ID", "ID kód: ", "ID kód", "ID kód nebol zadaný", 4,
       &konto.ID},
      {edits.WebPID && *edits.WebPID == kAsk, "ORVENA_WEBPID", "WebPID kód: ", "webPID kód",
       "webPID kód nebol zadaný", 5, &konto.WebPID},
  };
  for (const TSecret& secret : secrets) {
    if (!secret.Wanted) continue;
    const auto typed = ReadAccountSecret(context.In, context.Err, secret.Env, secret.Prompt);
    if (!typed) {
      // A script without a terminal must not clear what is stored by mistake.
      context.Err << "orvena-cli: " << secret.Missing << " (ani v " << secret.Env
                  << "); nič sa nezapísalo\n";
      return false;
    }
    std::string error;
    if (!ToField(secret.Name, *typed, secret.MaxChars, *secret.Field, error)) {
      context.Err << "orvena-cli: " << error << "\n";
      return false;
    }
  }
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
    "       --id [CODE] --webpid [CODE] --no-webpid|--use-webpid --password|--no-password";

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
                                  "orvena-cli accounts delete LOGIN\n") +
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
    SetSynopsis(*delete_, "orvena-cli accounts delete LOGIN");
    delete_->add_option("LOGIN", login_, "prihlasovacie meno uloženého konta")->required();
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
  std::error_code ec;
  const bool exists = std::filesystem::exists(file, ec);
  const TAccountsFile stored = LoadAccounts(file);
  if (exists && !stored.Readable) {
    // Writing now would replace accounts that we could not read.
    context.Err << "orvena-cli: súbor s nastaveniami " << file << " sa nedá prečítať\n";
    return kExitFailed;
  }
  TKontoList list;
  for (const auto& konto : stored.Accounts) list.Add(konto);
  if (list_->parsed()) {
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
    if (!AskSecrets(context, edits_, fields)) return kExitNotStarted;
    if (index >= 0 && lastUser && AnsiSameText(*lastUser, list[index].Login))
      lastUser = fields.Login;
    if (index >= 0)
      list.Set(index, std::move(fields));
    else
      list.Add(std::move(fields));
  }

  if (!SaveAccounts(file, list.Items(), lastUser)) {
    context.Err << "orvena-cli: súbor s nastaveniami " << file << " sa nedá zapísať\n";
    return kExitFailed;
  }
  return kExitOk;
}

}  // namespace

std::unique_ptr<TCommand> NewAccountsCommand() {
  return std::make_unique<TAccountsCommand>();
}

}  // namespace orvena::cli
