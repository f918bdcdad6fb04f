#include "session/update_feed.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <charconv>
#include <limits>
#include <memory>

#include "common/text.h"

namespace orvena {
namespace {

struct TDocFree {
  void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};
struct TXmlFree {
  void operator()(xmlChar* text) const { xmlFree(text); }
};
using TXmlText = std::unique_ptr<xmlChar, TXmlFree>;

constexpr std::string_view kXmlBlanks = " \t\r\n";

std::string_view Trim(std::string_view text) {
  const auto first = text.find_first_not_of(kXmlBlanks);
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(kXmlBlanks);
  return text.substr(first, last - first + 1);
}

std::string_view View(const xmlChar* text) {
  return text ? std::string_view(reinterpret_cast<const char*>(text)) : std::string_view();
}

// Blank text between elements is layout, not a node of the feed.
bool IsBlankText(const xmlNode* node) {
  return node->type == XML_TEXT_NODE && Trim(View(node->content)).empty();
}

const xmlNode* ChildElement(const xmlNode* parent, std::string_view name) {
  for (const xmlNode* child = parent->children; child; child = child->next)
    if (child->type == XML_ELEMENT_NODE && View(child->name) == name) return child;
  return nullptr;
}

// The text and CDATA below a node, in document order. Entity references add nothing: the
// feed comes over plain HTTP, and a forged one must not have its entities expanded.
void AppendText(const xmlNode* node, std::string& text) {
  for (const xmlNode* child = node->children; child; child = child->next) {
    if (child->type == XML_TEXT_NODE || child->type == XML_CDATA_SECTION_NODE)
      text += View(child->content);
    else if (child->type == XML_ELEMENT_NODE)
      AppendText(child, text);
  }
}

// The element's text without surrounding blanks, as Windows-1250.
std::string TextOf(const xmlNode* element) {
  std::string text;
  AppendText(element, text);
  return Utf8ToCp1250(Trim(text));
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

}  // namespace

TFeed JudgeUpdateFeed(std::string_view response, int buildNumber) {
  TFeed feed;
  if (response.empty()) return feed;

  // A feed that names its encoding is read in it; one that does not is taken to be in the
  // working code page, as the worker hands over pages that name no character set. No
  // network access: the feed comes over plain HTTP.
  if (response.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) return feed;
  xmlInitParser();
  const auto read = [response](const char* encoding) {
    return std::unique_ptr<xmlDoc, TDocFree>(
        xmlReadMemory(response.data(), static_cast<int>(response.size()), "orvena.xml", encoding,
                      XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
  };
  auto doc = read(NamesItsEncoding(response) ? nullptr : "windows-1250");
  // Bytes that do not fit the declaration: the worker may have converted the feed already
  // (a "charset=" in it), so it is read in the working code page, as it always was.
  if (!doc && NamesItsEncoding(response)) doc = read("windows-1250");
  if (!doc) return feed;
  const xmlNode* root = xmlDocGetRootElement(doc.get());
  if (!root) return feed;

  const TXmlText name(xmlGetNoNsProp(root, reinterpret_cast<const xmlChar*>("name")));
  feed.Name = Utf8ToCp1250(View(name.get()));

  int nodes = 0;
  for (const xmlNode* child = root->children; child; child = child->next)
    if (!IsBlankText(child)) ++nodes;
  if (nodes != 3) return feed;

  const xmlNode* id = ChildElement(root, "id");
  const xmlNode* version = ChildElement(root, "version");
  const xmlNode* url = ChildElement(root, "url");
  if (!id || !version || !url) return feed;

  if (!ParseInt(TextOf(id), feed.Id)) return feed;
  feed.Version = TextOf(version);
  feed.Url = TextOf(url);

  if (feed.Name.empty() || feed.Id == 0 || feed.Url.empty() || feed.Version.empty())
    feed.Verdict = TFeedVerdict::Incomplete;
  else if (feed.Id <= buildNumber)
    feed.Verdict = TFeedVerdict::NotNewer;
  else
    feed.Verdict = TFeedVerdict::Newer;
  return feed;
}

}  // namespace orvena
