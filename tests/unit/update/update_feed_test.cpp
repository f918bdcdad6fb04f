/*
 * Gives XML texts to JudgeUpdateFeed and checks the verdict and the fields it returns. A readable
 * feed has three child elements, id, version and url, in whatever order; a blank value or an id of
 * 0 makes it incomplete, while other content or a malformed document makes it unreadable. One
 * table covers these rules, and separate tests cover encodings, entities and the limits of the XML
 * reading. The root element's name plays no part, as feeds rooted in orvena, feed and f are all
 * accepted.
 */
#include "session/update_feed.h"

#include <gtest/gtest.h>

#include <string>

#include "common/text.h"

namespace orvena {
namespace {

// The defaults let a row for an unreadable text stop after the verdict, or after the name if the
// root could still be read.
struct TFeedCase {
  const char* Label;
  std::string Xml;
  TFeedVerdict Verdict;
  std::string Name = {};
  int Id = 0;
  std::string Version = {};
  std::string Url = {};
};

std::string Feed(std::string_view name, std::string_view inner) {
  std::string root = "<orvena";
  // An empty name leaves the attribute out altogether, which is how the MissingName row gets its
  // feed.
  if (!name.empty()) root += " name=\"" + std::string(name) + "\"";
  return "<?xml version=\"1.0\"?>\n" + root + ">" + std::string(inner) + "</orvena>";
}

// This has to stand before kCases, whose rows copy it. Both are initialised at run time, in the
// order in which they appear in the file.
const std::string kNewer = "<id>17</id><version>1.7.0</version><url>http://x.test/d</url>";

// The build compared with is 16, so 16 and -3 are not newer and 17 is. A blank-padded " 17 " still
// counts as a number, but "17b" does not, and 99999999999 is refused because it does not fit a
// 32-bit int. An id of 0 parses but makes the feed incomplete, even though the other fields are
// filled in.
const TFeedCase kCases[] = {
    {"SameBuild", Feed("Orvena", "<id>16</id><version>1.6.1</version><url>u</url>"),
     TFeedVerdict::NotNewer, "Orvena", 16, "1.6.1", "u"},
    {"OlderNegativeBuild", Feed("Orvena", "<id>-3</id><version>0.1</version><url>u</url>"),
     TFeedVerdict::NotNewer, "Orvena", -3, "0.1", "u"},
    {"NewerBuild", Feed("Orvena", kNewer), TFeedVerdict::Newer, "Orvena", 17, "1.7.0",
     "http://x.test/d"},
    {"NewerAnyOrderWithLayout",
     Feed("Orvena",
          "\n  <url> http://x.test/d </url>\r\n\t<version>1.7.0</version>\n"
          "  <id> 17 </id>\n"),
     TFeedVerdict::Newer, "Orvena", 17, "1.7.0", "http://x.test/d"},
    {"ZeroId", Feed("Orvena", "<id>0</id><version>1.7.0</version><url>u</url>"),
     TFeedVerdict::Incomplete, "Orvena", 0, "1.7.0", "u"},
    {"MissingName", Feed("", kNewer), TFeedVerdict::Incomplete, "", 17, "1.7.0", "http://x.test/d"},
    {"EmptyUrl", Feed("Orvena", "<id>17</id><version>1.7.0</version><url></url>"),
     TFeedVerdict::Incomplete, "Orvena", 17, "1.7.0", ""},
    {"BlankVersion", Feed("Orvena", "<id>17</id><version>  </version><url>u</url>"),
     TFeedVerdict::Incomplete, "Orvena", 17, "", "u"},
    {"FourthElement", Feed("Orvena", kNewer + "<notes>x</notes>"), TFeedVerdict::Unreadable,
     "Orvena"},
    {"Comment", Feed("Orvena", kNewer + "<!-- build server -->"), TFeedVerdict::Unreadable,
     "Orvena"},
    {"TextBetweenElements", Feed("Orvena", kNewer + "text"), TFeedVerdict::Unreadable, "Orvena"},
    {"DuplicateInsteadOfUrl",
     Feed("Orvena", "<id>17</id><version>1.7.0</version><version>1.8</version>"),
     TFeedVerdict::Unreadable, "Orvena"},
    {"NonNumericId", Feed("Orvena", "<id>seventeen</id><version>1</version><url>u</url>"),
     TFeedVerdict::Unreadable, "Orvena"},
    {"IdWithTrailingText", Feed("Orvena", "<id>17b</id><version>1</version><url>u</url>"),
     TFeedVerdict::Unreadable, "Orvena"},
    {"IdOverflow", Feed("Orvena", "<id>99999999999</id><version>1</version><url>u</url>"),
     TFeedVerdict::Unreadable, "Orvena"},
    {"NotXml", "<html><body>404 Not Found</body>", TFeedVerdict::Unreadable},
    {"PlainText", "id=17", TFeedVerdict::Unreadable},
    {"Empty", "", TFeedVerdict::Unreadable},
};

class FeedVerdict : public testing::TestWithParam<TFeedCase> {};

TEST_P(FeedVerdict, JudgesTheFeed) {
  const TFeedCase& c = GetParam();
  const TFeed feed = JudgeUpdateFeed(c.Xml);
  EXPECT_EQ(feed.Verdict, c.Verdict);
  // The name is compared for unreadable feeds too. It sits on the root element, so a bad child
  // such as a fourth element still leaves "Orvena", while text that is not XML leaves it empty.
  EXPECT_EQ(feed.Name, c.Name);
  // Nothing is promised about the other fields of an unreadable feed, so they are not compared.
  if (c.Verdict == TFeedVerdict::Unreadable) return;
  EXPECT_EQ(feed.Id, c.Id);
  EXPECT_EQ(feed.Version, c.Version);
  EXPECT_EQ(feed.Url, c.Url);
}

INSTANTIATE_TEST_SUITE_P(Feeds, FeedVerdict, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.Label); });

TEST(FeedVerdict, NewTextJoinsNameAndVersion) {
  EXPECT_EQ(JudgeUpdateFeed(Feed("Orvena", kNewer)).NewText(), "Orvena 1.7.0");
}

// The feed is read in the encoding it names; one that names none is in the working code
// page. The texts come out in Windows-1250 either way.
TEST(FeedVerdict, ReadsTheEncodingTheFeedNames) {
  // The same words in two encodings: each row is fed one form or its ISO-8859-2 equivalent, and
  // the result has to equal the Windows-1250 form.
  const std::string cp1250 = std::string("Ďalšia šťastná"_w);
  const std::string utf8 = "Ďalšia šťastná";
  const auto feed = [](std::string_view prolog, std::string_view text) {
    return std::string(prolog) + "<feed name=\"" + std::string(text) + "\"><id>20</id><version>" +
           std::string(text) + "</version><url>u</url></feed>";
  };
  // ISO-8859-2 and Windows-1250 agree on some letters but not on all: š is B9 in the first and 9A
  // in the second, so a reader that ignored the declaration would give wrong text. That row's
  // literal is split after \xCF and \xBB because the next letter, a, is a hexadecimal digit and
  // would be taken into the escape.
  const struct {
    const char* What;
    std::string Xml;
  } cases[] = {
      {"UTF-8 declared", feed("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n", utf8)},
      {"utf-8 in single quotes, blanks around =",
       feed("<?xml version='1.0' encoding = 'utf-8' standalone='yes'?>", utf8)},
      {"UTF-8 byte-order mark, no declaration", feed("\xEF\xBB\xBF", utf8)},
      {"windows-1250 declared", feed("<?xml version=\"1.0\" encoding=\"windows-1250\"?>", cp1250)},
      {"ISO-8859-2 declared", feed("<?xml version=\"1.0\" encoding=\"ISO-8859-2\"?>",
                                   "\xCF"
                                   "al\xB9ia \xB9\xBB"
                                   "astn\xE1")},
      {"no encoding declared", feed("<?xml version=\"1.0\"?>", cp1250)},
      {"no declaration", feed("", cp1250)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    const TFeed judged = JudgeUpdateFeed(c.Xml);
    EXPECT_EQ(judged.Verdict, TFeedVerdict::Newer);
    EXPECT_EQ(judged.Name, cp1250);
    EXPECT_EQ(judged.Version, cp1250);
  }
}

// Bytes that do not fit the declaration (the worker converted a feed that carried a
// "charset=") are read in the working code page, as before.
TEST(FeedVerdict, ReadsWindows1250TextDespiteItsDeclaration) {
  // In Windows-1250 š is the byte 9A, which cannot begin a UTF-8 character. Reading by the
  // declaration therefore fails, and the second reading in the code page gives the text.
  const std::string xml = std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>") +
                          "<feed name=\"Orvena Plus\"><id>20</id><version>" +
                          std::string("1.7 šťastná"_w) + "</version><url>u</url></feed>";
  const TFeed feed = JudgeUpdateFeed(xml);
  EXPECT_EQ(feed.Verdict, TFeedVerdict::Newer);
  EXPECT_EQ(feed.Version, "1.7 šťastná"_w);
}

TEST(FeedVerdict, ComparesWithTheGivenBuildNumber) {
  // The second argument replaces the default build number. The same feed is newer by default, but
  // 17 is not greater than 17, so here it is not.
  const TFeed feed = JudgeUpdateFeed(Feed("Orvena", kNewer), 17);
  EXPECT_EQ(feed.Verdict, TFeedVerdict::NotNewer);
}

// The feed comes over plain HTTP: a forged one must not make the parser read local files.
TEST(FeedVerdict, DoesNotExpandExternalEntities) {
  // The macro is a string literal that joins the ones around it into a file URL. The entity names
  // the project's own CMakeLists.txt, so its text would be easy to recognise in the version.
  const std::string xml =
      "<?xml version=\"1.0\"?><!DOCTYPE f [<!ENTITY x SYSTEM \"file://" ORVENA_SOURCE_DIR
      "/CMakeLists.txt\">]><f name=\"n\"><id>17</id><version>&x;</version><url>u</url></f>";
  const TFeed feed = JudgeUpdateFeed(xml);
  // The verdict is left open here; what matters is that no file content reaches the field.
  EXPECT_EQ(feed.Version.find("cmake_minimum_required"), std::string::npos);
}

TEST(FeedVerdict, DoesNotExpandInternalEntities) {
  const std::string xml =
      "<?xml version=\"1.0\"?><!DOCTYPE f [<!ENTITY x \"forged\">]>"
      "<f name=\"n\"><id>17</id><version>1.7&x;<![CDATA[.1]]></version><url>u</url></f>";
  const TFeed feed = JudgeUpdateFeed(xml);
  // The entity reference contributes nothing, while the CDATA section counts as ordinary text:
  // "1.7" and ".1" join to "1.7.1".
  EXPECT_EQ(feed.Version, "1.7.1");
}

// Documents at the edges of what is read: each row is read (Newer) or refused (Unreadable).
TEST(FeedVerdict, ReadsAndRefusesDocumentsAtTheEdges) {
  // The root and the version element add two levels to the given depth, so nested(255) is 257
  // elements deep and is still read, while nested(256) is 258 deep and is refused.
  const auto nested = [](int depth) {
    std::string inner;
    for (int i = 0; i < depth; ++i) inner += "<a>";
    inner += "1.7";
    for (int i = 0; i < depth; ++i) inner += "</a>";
    return Feed("n", "<id>17</id><version>" + inner + "</version><url>u</url>");
  };
  // A plain readable feed, to which several rows add a prolog or a trailing byte, so that the
  // addition alone decides the verdict.
  const std::string body = "<f name=\"n\"><id>17</id><version>1.7</version><url>u</url></f>";
  // The byte 81 has no character in Windows-1250. It is harmless after the closing tag but makes
  // the text unreadable inside an element. An undeclared entity is an XML error unless an external
  // DTD might declare it, so the two rows with &y; differ just by their DOCTYPE.
  const struct {
    const char* What;
    std::string Xml;
    // Structure is judged by nodes and not by visible text: an empty CDATA section counts as a
    // fourth node and is refused, whereas &#32; yields a blank and passes as layout.
    TFeedVerdict Verdict;
  } cases[] = {
      {"UTF-8 byte-order mark, then a declared code page",
       "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"windows-1250\"?>" + body, TFeedVerdict::Newer},
      {"encoding name spelt loosely", "<?xml version=\"1.0\" encoding=\"ISO-88592\"?>" + body,
       TFeedVerdict::Newer},
      {"a byte the code page lacks after the document", body + "\x81", TFeedVerdict::Newer},
      {"a byte the code page lacks inside it",
       "<f name=\"n\"><id>17</id><version>1\x81</version><url>u</url></f>",
       TFeedVerdict::Unreadable},
      {"unknown encoding", "<?xml version=\"1.0\" encoding=\"x-unheard-of\"?>" + body,
       TFeedVerdict::Unreadable},
      {"version 2.0", "<?xml version=\"2.0\"?>" + body, TFeedVerdict::Unreadable},
      {"version 1.1", "<?xml version=\"1.1\"?>" + body, TFeedVerdict::Newer},
      {"an entity that is not content",
       "<!DOCTYPE f [<!ENTITY x \"<b>\">]><f name=\"n\"><id>17</id><version>1.7&x;</version>"
       "<url>u</url></f>",
       TFeedVerdict::Unreadable},
      {"an entity that refers to itself",
       "<!DOCTYPE f [<!ENTITY x \"a&x;\">]><f name=\"n\"><id>17</id><version>1.7&x;</version>"
       "<url>u</url></f>",
       TFeedVerdict::Unreadable},
      {"an undeclared entity where an outside DTD may declare it",
       "<!DOCTYPE f SYSTEM \"f.dtd\"><f name=\"n\"><id>17</id><version>1.7&y;</version>"
       "<url>u</url></f>",
       TFeedVerdict::Newer},
      {"an undeclared entity without such a DTD",
       "<f name=\"n\"><id>17</id><version>1.7&y;</version><url>u</url></f>",
       TFeedVerdict::Unreadable},
      {"prefixed names, declared",
       "<f name=\"n\" xmlns:o=\"urn:o\"><o:id>17</o:id><version>1.7</version><url>u</url></f>",
       TFeedVerdict::Newer},
      {"prefixed names, undeclared",
       "<f name=\"n\"><o:id>17</o:id><version>1.7</version><url>u</url></f>",
       TFeedVerdict::Unreadable},
      {"257 elements deep", nested(255), TFeedVerdict::Newer},
      {"258 elements deep", nested(256), TFeedVerdict::Unreadable},
      {"an empty CDATA section is a fourth node",
       "<f name=\"n\"><id>17</id><version>1.7</version><url>u</url><![CDATA[]]></f>",
       TFeedVerdict::Unreadable},
      {"a blank character reference is layout",
       "<f name=\"n\"><id>17</id><version>1.7</version><url>u</url>&#32;\n</f>",
       TFeedVerdict::Newer},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    const TFeed feed = JudgeUpdateFeed(c.Xml);
    EXPECT_EQ(feed.Verdict, c.Verdict);
    // Each readable row has to give plain "1.7", including the one whose &y; stays unresolved and
    // the one that wraps the text in 255 elements. For refused rows the version is not compared.
    if (c.Verdict == TFeedVerdict::Newer) {
      EXPECT_EQ(feed.Version, "1.7");
    }
  }
}

}  // namespace
}  // namespace orvena
