#include "session/update_feed.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <charconv>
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

// The element's text without surrounding blanks, as Windows-1250.
std::string TextOf(const xmlNode* element) {
  const TXmlText content(xmlNodeGetContent(element));
  return Utf8ToCp1250(Trim(View(content.get())));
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

  // The worker has already turned the page into Windows-1250, whatever the declaration
  // says. No network access and no entity expansion: the feed comes over plain HTTP.
  xmlInitParser();
  const std::unique_ptr<xmlDoc, TDocFree> doc(
      xmlReadMemory(response.data(), static_cast<int>(response.size()), "orvena.xml",
                    "windows-1250", XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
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
