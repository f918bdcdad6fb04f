#include "session/update_feed.h"

#include <expat.h>
#include <iconv.h>

#include <cctype>
#include <charconv>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "common/ansi_case.h"
#include "common/text.h"

namespace orvena {
namespace {

constexpr std::string_view kXmlBlanks = " \t\r\n";
// Deeper documents are refused, as the parser the feed was first read with refused them.
constexpr int kMaxDepth = 257;

std::string_view Trim(std::string_view text) {
  const auto first = text.find_first_not_of(kXmlBlanks);
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(kXmlBlanks);
  return text.substr(first, last - first + 1);
}

bool IsXmlBlank(char c) {
  return kXmlBlanks.find(c) != std::string_view::npos;
}

// Whether the document says what it is written in: a byte-order mark, or an XML
// declaration that names an encoding.
bool NamesItsEncoding(std::string_view xml) {
  if (xml.starts_with("\xEF\xBB\xBF") || xml.starts_with("\xFE\xFF") || xml.starts_with("\xFF\xFE"))
    return true;
  if (!xml.starts_with("<?xml") || xml.size() < 6 || !IsXmlBlank(xml[5])) return false;
  const auto end = xml.find("?>");
  if (end == std::string_view::npos) return false;
  std::string_view declaration = xml.substr(5, end - 5);
  for (auto at = declaration.find("encoding"); at != std::string_view::npos;
       at = declaration.find("encoding", at + 1)) {
    if (at == 0 || !IsXmlBlank(declaration[at - 1])) continue;
    std::string_view rest = declaration.substr(at + 8);
    while (!rest.empty() && IsXmlBlank(rest.front())) rest.remove_prefix(1);
    if (rest.starts_with("=")) return true;
  }
  return false;
}

bool ParseInt(std::string_view text, int& value) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return false;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size();
}

// A converter to UTF-8 from the named encoding; a name iconv does not know is tried again
// without its punctuation ("ISO-88591"), as converter libraries match names loosely.
iconv_t OpenToUtf8(const std::string& encoding) {
  iconv_t cd = ::iconv_open("UTF-8", encoding.c_str());
  if (cd != reinterpret_cast<iconv_t>(-1)) return cd;
  std::string bare;
  for (const char c : encoding)
    if (std::isalnum(static_cast<unsigned char>(c))) bare += c;
  if (!bare.empty() && bare != encoding) cd = ::iconv_open("UTF-8", bare.c_str());
  return cd;
}

bool IsKnownEncoding(const std::string& encoding) {
  const iconv_t cd = OpenToUtf8(encoding);
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  ::iconv_close(cd);
  return true;
}

// The text in UTF-8 up to the first byte that does not fit the encoding, where decoding
// stops as it did in the parser the feed was first read with (what follows the document
// element may be spoilt); nothing when the encoding is unknown.
std::optional<std::string> ToUtf8(std::string_view text, const std::string& encoding) {
  const iconv_t cd = OpenToUtf8(encoding);
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  std::string out(text.size() * 4 + 16, '\0');
  char* in = const_cast<char*>(text.data());
  std::size_t inLeft = text.size();
  char* to = out.data();
  std::size_t toLeft = out.size();
  if (::iconv(cd, &in, &inLeft, &to, &toLeft) != static_cast<std::size_t>(-1))
    ::iconv(cd, nullptr, nullptr, &to, &toLeft);
  ::iconv_close(cd);
  out.resize(out.size() - toLeft);
  return out;
}

bool IsVersionOne(std::string_view version) {
  if (!version.starts_with("1.") || version.size() == 2) return false;
  return version.find_first_not_of("0123456789", 2) == std::string_view::npos;
}

struct TParserFree {
  void operator()(XML_Parser p) const { XML_ParserFree(p); }
};
using TParser = std::unique_ptr<XML_ParserStruct, TParserFree>;

// What the feed's judgement needs of the document: the document element's "name" and its
// children as nodes. Text and CDATA below a child count as its text; entity references add
// nothing (the feed comes over plain HTTP, and a forged one must not have its entities
// expanded) but, like comments and processing instructions, are nodes where the children are.
struct TChild {
  enum class TKind { Element, Text, Cdata, Other } Kind;
  std::string Name;  // an element's name without a declared namespace prefix
  std::string Text;  // UTF-8
};

class TFeedReader {
 public:
  // Reads the document in the given encoding (nullptr: the one it names, else UTF-8).
  // False when it is not well-formed or its encoding cannot be read.
  bool Read(std::string_view xml, const char* encoding) {
    TParser parser(XML_ParserCreate(encoding));
    if (!parser) return false;
    XML_Parser p = parser.get();
    XML_SetUserData(p, this);
    XML_SetElementHandler(p, OnStart, OnEnd);
    XML_SetCharacterDataHandler(p, OnText);
    XML_SetCdataSectionHandler(p, OnCdataStart, OnCdataEnd);
    XML_SetCommentHandler(p, OnComment);
    XML_SetProcessingInstructionHandler(p, OnInstruction);
    // With these two handlers set, entity references reach them unexpanded, and only the
    // predefined entities and character references become text.
    XML_SetDefaultHandler(p, OnDefault);
    XML_SetSkippedEntityHandler(p, OnSkippedEntity);
    XML_SetUnknownEncodingHandler(p, OnUnknownEncoding, this);
    XML_SetXmlDeclHandler(p, OnDeclaration);
    XML_SetStartDoctypeDeclHandler(p, OnDoctype);
    XML_SetEntityDeclHandler(p, OnEntityDeclaration);
    XML_SetParamEntityParsing(p, XML_PARAM_ENTITY_PARSING_UNLESS_STANDALONE);
    return XML_Parse(p, xml.data(), static_cast<int>(xml.size()), XML_TRUE) == XML_STATUS_OK &&
           !refused_ && sawRoot_;
  }

  // The encoding the XML declaration names ("" when none).
  const std::string& DeclaredEncoding() const { return declaredEncoding_; }

  // The encoding the document named that the parser does not know itself.
  const std::string& UnknownEncoding() const { return unknownEncoding_; }

  std::string RootName;  // "name" of the document element, UTF-8
  std::vector<TChild> Children;

 private:
  static TFeedReader& Self(void* user) { return *static_cast<TFeedReader*>(user); }

  // The local part of an element's name when its prefix is declared; the whole name when not.
  std::string LocalName(std::string_view name) const {
    const auto colon = name.find(':');
    if (colon == std::string_view::npos) return std::string(name);
    const std::string prefix(name.substr(0, colon));
    if (prefix == "xml" || prefixes_.count(prefix)) return std::string(name.substr(colon + 1));
    return std::string(name);
  }

  void DeclarePrefixes(const XML_Char** attributes) {
    for (const XML_Char** a = attributes; *a; a += 2) {
      const std::string_view key(a[0]);
      if (key.starts_with("xmlns:") && *a[1] != '\0') prefixes_.insert(std::string(key.substr(6)));
    }
  }

  // A node directly below the document element; text joins the text node before it, and
  // CDATA the CDATA section before it, as in the tree the feed was first read into.
  void AddText(TChild::TKind kind, std::string_view text) {
    if (Children.empty() || Children.back().Kind != kind) Children.push_back({kind, {}, {}});
    Children.back().Text += text;
  }

  static void XMLCALL OnStart(void* user, const XML_Char* name, const XML_Char** attributes) {
    auto& r = Self(user);
    if (++r.depth_ > kMaxDepth) {
      r.refused_ = true;
      return;
    }
    if (r.depth_ == 1) {
      r.sawRoot_ = true;
      r.DeclarePrefixes(attributes);
      for (const XML_Char** a = attributes; *a; a += 2)
        if (std::strcmp(a[0], "name") == 0) r.RootName = a[1];
    } else if (r.depth_ == 2) {
      // Only the child's own declarations can name its prefix besides the root's.
      const auto rootPrefixes = r.prefixes_;
      r.DeclarePrefixes(attributes);
      r.Children.push_back({TChild::TKind::Element, r.LocalName(name), {}});
      r.prefixes_ = rootPrefixes;
    }
  }

  static void XMLCALL OnEnd(void* user, const XML_Char*) {
    auto& r = Self(user);
    --r.depth_;
  }

  static void XMLCALL OnText(void* user, const XML_Char* text, int length) {
    auto& r = Self(user);
    const std::string_view piece(text, static_cast<std::size_t>(length));
    if (r.depth_ == 1)
      r.AddText(r.inCdata_ ? TChild::TKind::Cdata : TChild::TKind::Text, piece);
    else if (r.depth_ >= 2 && !r.Children.empty())
      r.Children.back().Text += piece;
  }

  static void XMLCALL OnCdataStart(void* user) {
    auto& r = Self(user);
    r.inCdata_ = true;
    if (r.depth_ == 1) r.AddText(TChild::TKind::Cdata, {});
  }

  static void XMLCALL OnCdataEnd(void* user) { Self(user).inCdata_ = false; }

  void AddOther() {
    if (depth_ == 1) Children.push_back({TChild::TKind::Other, {}, {}});
  }

  static void XMLCALL OnComment(void* user, const XML_Char*) { Self(user).AddOther(); }
  static void XMLCALL OnInstruction(void* user, const XML_Char*, const XML_Char*) {
    Self(user).AddOther();
  }
  // References to internal entities, and to undeclared ones where a DTD outside the document
  // might declare them: left unexpanded.
  static void XMLCALL OnSkippedEntity(void* user, const XML_Char* name, int parameter) {
    auto& r = Self(user);
    // An undeclared parameter entity cannot be declared anywhere without an external DTD.
    if (parameter && !r.externalDtd_) r.refused_ = true;
    if (parameter || r.depth_ < 1) return;
    r.AddOther();
    if (!r.IsWellFormedEntity(name)) r.refused_ = true;
  }
  // References to external entities, which are never fetched.
  static void XMLCALL OnDefault(void* user, const XML_Char* text, int length) {
    if (length > 2 && text[0] == '&' && text[1] != '#') Self(user).AddOther();
  }

  static void XMLCALL OnDoctype(void* user, const XML_Char*, const XML_Char* systemId,
                                const XML_Char* publicId, int) {
    Self(user).externalDtd_ = systemId || publicId;
  }

  // A version other than 1.<digits> is refused.
  static void XMLCALL OnDeclaration(void* user, const XML_Char* version, const XML_Char* encoding,
                                    int) {
    auto& r = Self(user);
    if (version && !IsVersionOne(version)) r.refused_ = true;
    if (version && encoding) r.declaredEncoding_ = encoding;
  }

  static void XMLCALL OnEntityDeclaration(void* user, const XML_Char* name, int parameter,
                                          const XML_Char* value, int length, const XML_Char*,
                                          const XML_Char*, const XML_Char*, const XML_Char*) {
    auto& r = Self(user);
    if (parameter || !value) return;
    r.entities_.emplace_back(name, std::string(value, static_cast<std::size_t>(length)));
  }

  // Whether an internal entity's text, though not expanded, is content that could be: an
  // entity that is not (an unbalanced tag, a loop) makes the document unreadable, as it did
  // for the parser the feed was first read with.
  bool IsWellFormedEntity(const std::string& name) {
    if (const auto it = checked_.find(name); it != checked_.end()) return it->second;
    std::string doc = "<!DOCTYPE r [";
    bool declared = false;
    for (const auto& [entity, value] : entities_) {
      declared = declared || entity == name;
      std::string literal;
      for (const char c : value) {
        if (c == '"')
          literal += "&#34;";
        else if (c == '%')
          literal += "&#37;";
        else
          literal += c;
      }
      doc += "<!ENTITY " + entity + " \"" + literal + "\">";
    }
    if (!declared) return checked_[name] = true;  // an external or undeclared one
    doc += "]><r>&" + name + ";</r>";
    TParser parser(XML_ParserCreate("UTF-8"));
    const bool ok = parser && XML_Parse(parser.get(), doc.data(), static_cast<int>(doc.size()),
                                        XML_TRUE) == XML_STATUS_OK;
    return checked_[name] = ok;
  }

  static int XMLCALL OnUnknownEncoding(void* user, const XML_Char* name, XML_Encoding*) {
    Self(user).unknownEncoding_ = name;
    return XML_STATUS_ERROR;
  }

  std::set<std::string> prefixes_;
  std::string unknownEncoding_, declaredEncoding_;
  std::vector<std::pair<std::string, std::string>> entities_;  // internal ones, UTF-8
  std::map<std::string, bool> checked_;
  int depth_ = 0;
  bool sawRoot_ = false;
  bool refused_ = false;
  bool externalDtd_ = false;
  bool inCdata_ = false;
};

bool IsUtfName(std::string_view name) {
  for (const std::string_view utf : {"UTF-8", "UTF8", "UTF-16", "UTF16"})
    if (AnsiSameText(name, utf)) return true;
  return false;
}

// The document read in the encoding it names (one the parser does not know itself is
// converted first; after a UTF-8 byte-order mark, a declared encoding still counts), or in
// `forced` whatever it says, though a declared encoding must still be one that exists.
std::optional<TFeedReader> ReadFeed(std::string_view xml, const char* forced) {
  TFeedReader reader;
  if (forced) {
    const auto utf8 = ToUtf8(xml, forced);
    if (!utf8 || !reader.Read(*utf8, "UTF-8")) return std::nullopt;
    const std::string& declared = reader.DeclaredEncoding();
    if (!declared.empty() && !IsUtfName(declared) && !IsKnownEncoding(declared))
      return std::nullopt;
    return reader;
  }
  if (xml.starts_with("\xEF\xBB\xBF")) xml.remove_prefix(3);
  if (reader.Read(xml, nullptr)) return reader;
  if (reader.UnknownEncoding().empty()) return std::nullopt;
  const auto utf8 = ToUtf8(xml, reader.UnknownEncoding());
  if (!utf8) return std::nullopt;
  TFeedReader converted;
  if (!converted.Read(*utf8, "UTF-8")) return std::nullopt;
  return converted;
}

const TChild* ChildElement(const std::vector<TChild>& children, std::string_view name) {
  for (const auto& child : children)
    if (child.Kind == TChild::TKind::Element && child.Name == name) return &child;
  return nullptr;
}

// The element's text without surrounding blanks, as Windows-1250.
std::string TextOf(const TChild& element) {
  return Utf8ToCp1250(Trim(element.Text));
}

}  // namespace

TFeed JudgeUpdateFeed(std::string_view response, int buildNumber) {
  TFeed feed;
  if (response.empty()) return feed;
  if (response.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) return feed;

  // A feed that names its encoding is read in it; one that does not is taken to be in the
  // working code page, as the worker hands over pages that name no character set. No
  // network access: the feed comes over plain HTTP.
  const bool named = NamesItsEncoding(response);
  auto doc = ReadFeed(response, named ? nullptr : "WINDOWS-1250");
  // Bytes that do not fit the declaration: the worker may have converted the feed already
  // (a "charset=" in it), so it is read in the working code page, as it always was.
  if (!doc && named) doc = ReadFeed(response, "WINDOWS-1250");
  if (!doc) return feed;

  feed.Name = Utf8ToCp1250(doc->RootName);

  int nodes = 0;
  for (const auto& child : doc->Children)
    if (child.Kind != TChild::TKind::Text || !Trim(child.Text).empty()) ++nodes;
  if (nodes != 3) return feed;

  const TChild* id = ChildElement(doc->Children, "id");
  const TChild* version = ChildElement(doc->Children, "version");
  const TChild* url = ChildElement(doc->Children, "url");
  if (!id || !version || !url) return feed;

  if (!ParseInt(TextOf(*id), feed.Id)) return feed;
  feed.Version = TextOf(*version);
  feed.Url = TextOf(*url);

  if (feed.Name.empty() || feed.Id == 0 || feed.Url.empty() || feed.Version.empty())
    feed.Verdict = TFeedVerdict::Incomplete;
  else if (feed.Id <= buildNumber)
    feed.Verdict = TFeedVerdict::NotNewer;
  else
    feed.Verdict = TFeedVerdict::Newer;
  return feed;
}

}  // namespace orvena
