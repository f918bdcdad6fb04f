/*
 * Saves and loads settings stores in a real temporary folder and checks the bytes on disk, the
 * modes of the file and its backup, and what is left after a refused, failed or killed save. The
 * fixture gives each test a fresh folder and points file_ at settings.dat inside it, which does
 * not exist until the test makes it. Where permissions matter, the folder is handed to the child's
 * user and the call under test runs in a child process, whose exit status carries the verdict back
 * to the parent. A derived fixture adds a folder that takes no new files.
 */
#include "common/settings_file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>

#include "common/settings_key.h"
#include "tests/support/child_process.h"

namespace orvena {
namespace {

namespace fs = std::filesystem;

class SettingsFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp overwrites the six X characters in place, so it needs a writable buffer, and
    // afterwards the string holds the real folder name.
    std::string pattern = (fs::temp_directory_path() / "orvena-settings-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
    file_ = (folder_ / "settings.dat").string();
  }
  void TearDown() override {
    // The owner's rights come back first, because a test may stop while its folder is read-only or
    // closed, and an ordinary user could not then list or unlink the entries. The error_code
    // overloads keep a failure here from throwing out of the teardown.
    std::error_code ec;
    fs::permissions(folder_, fs::perms::owner_all, ec);
    fs::remove_all(folder_, ec);
  }

  // A file that cannot be opened gives an empty string, so a comparison with known bytes fails as
  // an expectation and does not throw.
  static std::string ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
  }
  // Follows links, as stat does. The mask drops the file type and keeps the nine permission bits.
  // When stat fails, the zeroed struct gives 0, which none of the expected modes equals.
  static unsigned Mode(const fs::path& path) {
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st.st_mode & 0777;
  }
  // A store whose text is exactly `size` bytes (size >= 11).
  static TMemIniFile StoreOfSize(std::size_t size) {
    TMemIniFile store;
    std::string value;
    // The store's text adds 11 bytes around the value, so a size of 8192 takes 8181 letters.
    // Adding 11 to k, and not subtracting it from size, keeps the unsigned arithmetic from
    // wrapping when size is smaller.
    for (std::size_t k = 0; k + 11 < size; ++k) value += static_cast<char>('a' + k % 26);
    store.WriteString("S", "v", value);
    return store;
  }

  fs::path folder_;
  std::string file_;
};

// Many accounts, so that one save takes a while and a kill lands inside it.
TMemIniFile Generation(int generation) {
  TMemIniFile store;
  for (int k = 0; k < 300; ++k) {
    const std::string login = "konto" + std::to_string(k);
    // The generation shifts each password: konto10 has heslo71 in generation 1 and heslo72 in
    // generation 2. A file mixed from two saves therefore equals neither text.
    store.WriteString(login, "Pass", "heslo" + std::to_string(k * 7 + generation));
    store.WriteString(login, "ID", std::to_string(1000 + k));
    store.WriteBool(login, "Orvena", true);
  }
  store.WriteString("Setup", "LastUser", "generation " + std::to_string(generation));
  return store;
}

TEST_F(SettingsFileTest, EmptyStoreIsAnEmptyFileAndLoadsEmpty) {
  ASSERT_TRUE(SaveSettings(file_, TMemIniFile()));
  EXPECT_EQ(fs::file_size(file_), 0u);
  TMemIniFile store;
  // This entry shows that a successful load replaces the contents of the store and does not merge
  // into them: loading an empty file has to wipe it.
  store.WriteString("Old", "k", "v");
  EXPECT_TRUE(LoadSettings(file_, store));
  EXPECT_TRUE(store.Empty());
}

// The sizes 8191, 8192 and 8193 lie just below, on and just above one block of 8192 bytes, and
// 20000 takes two full blocks plus 3616 bytes.
TEST_F(SettingsFileTest, TextsAroundTheBlockSizeRoundTrip) {
  const std::string key = GetSettingsKey();
  for (const std::size_t size :
       {std::size_t{8191}, std::size_t{8192}, std::size_t{8193}, std::size_t{20000}}) {
    const TMemIniFile store = StoreOfSize(size);
    // Confirms the 11 byte allowance in StoreOfSize. If the text format changed, the sizes would
    // no longer meet the block border and the rest would prove little.
    ASSERT_EQ(store.GetText().size(), size);
    ASSERT_TRUE(SaveSettings(file_, store));
    const std::string bytes = ReadBytes(file_);
    EXPECT_EQ(bytes.size(), size);  // no header, no padding
    // One call over the whole text has to give the bytes of the file, so nothing may differ where
    // one block ends and the next begins.
    EXPECT_EQ(bytes, CryptSettingsText(store.GetText(), key));
    // A readable section header would mean that the plain text had reached the disk.
    EXPECT_EQ(bytes.find("[S]"), std::string::npos);
    TMemIniFile loaded;
    ASSERT_TRUE(LoadSettings(file_, loaded));
    EXPECT_EQ(loaded.GetText(), store.GetText()) << size;
  }
}

TEST_F(SettingsFileTest, MissingFileLeavesTheStore) {
  TMemIniFile store;
  store.WriteString("Keep", "k", "v");
  EXPECT_TRUE(LoadSettings(file_, store).Missing());
  EXPECT_EQ(store.ReadString("Keep", "k", ""), "v");
  // The path exists but is a folder, which has to be reported as a failure and not as a missing
  // file. The store keeps its entry in both cases.
  const TSettingsResult folder = LoadSettings(folder_.string(), store);  // no file either
  EXPECT_FALSE(folder);
  EXPECT_FALSE(folder.Missing());
  EXPECT_EQ(store.ReadString("Keep", "k", ""), "v");
}

TEST_F(SettingsFileTest, BlanksAroundValuesAreTrimmedOnLoad) {
  TMemIniFile store;
  // The blanks in front and the blank and tab behind are dropped on load, while the blank between
  // the two words stays.
  store.WriteString("S", "v", "  padded value \t");
  ASSERT_TRUE(SaveSettings(file_, store));
  TMemIniFile loaded;
  ASSERT_TRUE(LoadSettings(file_, loaded));
  // The default "-" makes a lost key show up as a different value from a wrongly trimmed one.
  EXPECT_EQ(loaded.ReadString("S", "v", "-"), "padded value");
}

TEST_F(SettingsFileTest, BackupHoldsThePreviousFileAndBothArePrivate) {
  TMemIniFile first;
  first.WriteString("S", "v", "first");
  TMemIniFile second;
  second.WriteString("S", "v", "second");
  TMemIniFile third;
  third.WriteString("S", "v", "third");

  // There is no earlier file to keep at the first save, so no backup may appear yet.
  ASSERT_TRUE(SaveSettings(file_, first));
  EXPECT_FALSE(fs::exists(folder_ / "settings.temp"));
  // The bytes have to be captured before the next save replaces them. The backup moves on by one
  // with each save: after the third it holds the second store and the first is gone.
  const std::string firstBytes = ReadBytes(file_);
  ASSERT_TRUE(SaveSettings(file_, second));
  EXPECT_EQ(ReadBytes(folder_ / "settings.temp"), firstBytes);
  const std::string secondBytes = ReadBytes(file_);
  ASSERT_TRUE(SaveSettings(file_, third));
  EXPECT_EQ(ReadBytes(folder_ / "settings.temp"), secondBytes);

  EXPECT_EQ(Mode(file_), 0600u);
  EXPECT_EQ(Mode(folder_ / "settings.temp"), 0600u);
  // A backup left readable by others from an earlier version is tightened too.
  fs::permissions(folder_ / "settings.temp", fs::perms(0644));
  // The mode has to be set on the backup itself, even when a file of that name already exists with
  // wider rights.
  ASSERT_TRUE(SaveSettings(file_, first));
  EXPECT_EQ(Mode(folder_ / "settings.temp"), 0600u);
  // Nothing else is left in the folder.
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder_)) ++entries;
  // The two entries are settings.dat and settings.temp; a third would be a temporary file that a
  // save failed to clear.
  EXPECT_EQ(entries, 2u);
}

TEST_F(SettingsFileTest, FailedSaveLeavesTheFileOnDisk) {
  TMemIniFile next;
  next.WriteString("S", "v", "new");

  // The name is taken by a folder: nothing can replace it.
  fs::create_directory(file_);
  // The file inside shows whether the refused save removed anything from the folder that occupies
  // the name.
  std::ofstream(fs::path(file_) / "inside") << "x";
  EXPECT_FALSE(SaveSettings(file_, next));
  EXPECT_TRUE(fs::is_regular_file(fs::path(file_) / "inside"));
  // Cleared here so that the emptiness check at the end sees just what the failed saves left
  // behind.
  fs::remove_all(file_);

  // A folder that does not exist: the reason names it.
  const TSettingsResult missing =
      SaveSettings((folder_ / "missing" / "settings.dat").string(), next);
  EXPECT_FALSE(missing);
  EXPECT_NE(missing.Error.find((folder_ / "missing").string()), std::string::npos) << missing.Error;
  EXPECT_NE(missing.Error.find(std::strerror(ENOENT)), std::string::npos) << missing.Error;
  // A save does not create missing parent folders on its own.
  EXPECT_FALSE(fs::exists(folder_ / "missing"));

  // No stray temporary file after the failures.
  EXPECT_TRUE(fs::is_empty(folder_));
}

TEST_F(SettingsFileTest, ReadOnlyFileLeavesTheFileOnDisk) {
  TMemIniFile old;
  old.WriteString("S", "v", "old");
  ASSERT_TRUE(SaveSettings(file_, old));
  const std::string oldBytes = ReadBytes(file_);
  fs::permissions(file_, fs::perms::owner_read);
  // The child may run as a different user, who needs to own the folder and file for the owner bits
  // to decide what it can do.
  test::GiveToChildUser(folder_);
  // The folder would take a new file, but a file its user may not write stays as it is.
  const int status = test::RunInChild(
      [&] {
        // A superuser may write a file whatever its mode says, so the child first tests that the
        // file really refuses it. If not, the test is skipped, since its premise does not hold.
        if (::access(file_.c_str(), W_OK) == 0) return test::kChildCannot;
        // The exit status is 1 when the save is wrongly accepted. An empty store would also leave
        // an empty file, so the byte comparison in the parent would notice it.
        return SaveSettings(file_, TMemIniFile()) ? 1 : 0;
      },
      true);
  if (status == test::kChildCannot) GTEST_SKIP() << "cannot make a file that refuses a user";
  EXPECT_EQ(status, 0);
  EXPECT_EQ(ReadBytes(file_), oldBytes);
}

TEST_F(SettingsFileTest, ALinkIsSavedThroughToItsTarget) {
  TMemIniFile first;
  first.WriteString("S", "v", "first");
  TMemIniFile second;
  second.WriteString("S", "v", "second");
  fs::create_directory(folder_ / "elsewhere");
  const fs::path target = folder_ / "elsewhere" / "real.dat";
  ASSERT_TRUE(SaveSettings(target.string(), first));
  const std::string firstBytes = ReadBytes(target);
  // The link is relative and resolves against its own folder. Its text is compared again after the
  // save, to show that the link was not rewritten.
  fs::create_symlink("elsewhere/real.dat", file_);

  // Renaming a new file onto file_ would turn the link into a regular file and leave the old
  // target as it was. The save has to find the target and replace that.
  ASSERT_TRUE(SaveSettings(file_, second));
  EXPECT_TRUE(fs::is_symlink(file_));
  EXPECT_EQ(fs::read_symlink(file_), "elsewhere/real.dat");
  TMemIniFile loaded;
  ASSERT_TRUE(LoadSettings(target.string(), loaded));
  EXPECT_EQ(loaded.ReadString("S", "v", ""), "second");
  EXPECT_EQ(Mode(target), 0600u);
  // The backup lies beside the link, as a file of its own.
  EXPECT_FALSE(fs::is_symlink(folder_ / "settings.temp"));
  EXPECT_EQ(ReadBytes(folder_ / "settings.temp"), firstBytes);

  // A link whose target is gone: the target is made again, the link stays.
  fs::remove(target);
  ASSERT_TRUE(SaveSettings(file_, first));
  EXPECT_TRUE(fs::is_symlink(file_));
  // Saving the same store again gives the same bytes, so the copy taken before the target was
  // removed still serves for comparison.
  EXPECT_EQ(ReadBytes(target), firstBytes);
  // Nothing is left beside the target.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder_ / "elsewhere"), {}), 1);
}

TEST_F(SettingsFileTest, ABackupNamedByALinkReplacesTheLinkNotItsTarget) {
  const fs::path victim = folder_ / "victim";
  std::ofstream(victim) << "precious";
  TMemIniFile first;
  first.WriteString("S", "v", "first");
  ASSERT_TRUE(SaveSettings(file_, first));
  const std::string firstBytes = ReadBytes(file_);
  // The backup's name is already taken by a link when the next save comes to fill it. Writing
  // through that link would overwrite victim.
  fs::create_symlink(victim, folder_ / "settings.temp");

  ASSERT_TRUE(SaveSettings(file_, TMemIniFile()));
  EXPECT_EQ(ReadBytes(victim), "precious");
  EXPECT_FALSE(fs::is_symlink(folder_ / "settings.temp"));
  EXPECT_EQ(ReadBytes(folder_ / "settings.temp"), firstBytes);
  // Reading the backup never follows a link either.
  fs::remove(folder_ / "settings.temp");
  // The link leads to a regular settings file, so a reader that followed it would succeed. The
  // refusal can therefore come from the link alone.
  fs::create_symlink(file_, folder_ / "settings.temp");
  TMemIniFile store;
  EXPECT_FALSE(LoadBackup(file_, store));
}

// A folder that takes no new file, holding writable files: the folder is made read-only
// for a user (the superuser's child becomes one).
class ReadOnlyFolderTest : public SettingsFileTest {
 protected:
  // Runs `body` as that user with the folder read-only; kChildCannot when the folder
  // still takes new files for it.
  int RunInReadOnlyFolder(const std::function<int()>& body) {
    // The folder changes hands before it loses its write right, so that the owner bits are the
    // ones that apply to the child.
    test::GiveToChildUser(folder_);
    fs::permissions(folder_, fs::perms::owner_read | fs::perms::owner_exec);
    const std::string probe = (folder_ / "probe").string();
    const int status = test::RunInChild(
        [&] {
          // Creating a file tests the premise directly, because a privileged user or a file system
          // that ignores modes would still succeed. O_EXCL makes success mean a new file and not
          // an old one opened again.
          const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
          if (fd >= 0) {
            ::close(fd);
            ::unlink(probe.c_str());
            return test::kChildCannot;
          }
          // The value returned by the body becomes the status seen by the parent, so it must not
          // equal kChildCannot.
          return body();
        },
        true);
    // The rights come back whatever the child reported, so that the parent can go on changing the
    // folder and can call this again.
    fs::permissions(folder_, fs::perms::owner_all);
    return status;
  }
};

TEST_F(ReadOnlyFolderTest, TheFileIsWrittenInPlace) {
  TMemIniFile old = Generation(1);
  TMemIniFile next = Generation(2);
  ASSERT_TRUE(SaveSettings(file_, old));
  // The backup has to exist before the folder is closed, because a new name could not be added to
  // it then. The second save of the same store creates it.
  ASSERT_TRUE(SaveSettings(file_, old));  // settings.temp exists
  const std::string oldBytes = ReadBytes(file_);

  const int status = RunInReadOnlyFolder([&] { return SaveSettings(file_, next) ? 0 : 1; });
  if (status == test::kChildCannot) GTEST_SKIP() << "cannot make a folder that refuses new files";
  ASSERT_EQ(status, 0);
  TMemIniFile loaded;
  ASSERT_TRUE(LoadSettings(file_, loaded));
  EXPECT_EQ(loaded.GetText(), next.GetText());
  EXPECT_EQ(ReadBytes(folder_ / "settings.temp"), oldBytes);
  EXPECT_EQ(std::distance(fs::directory_iterator(folder_), {}), 2);

  // A shorter text leaves no tail of the longer one.
  ASSERT_EQ(RunInReadOnlyFolder([&] { return SaveSettings(file_, TMemIniFile()) ? 0 : 1; }), 0);
  EXPECT_EQ(fs::file_size(file_), 0u);
}

TEST_F(ReadOnlyFolderTest, AFileThatCannotBeWrittenEitherFailsWithTheReason) {
  TMemIniFile old;
  old.WriteString("S", "v", "old");
  ASSERT_TRUE(SaveSettings(file_, old));
  const std::string oldBytes = ReadBytes(file_);
  // With the folder closed to new files and the file closed to writing, neither replacing it nor
  // writing in place can work.
  fs::permissions(file_, fs::perms::owner_read);
  const int status = RunInReadOnlyFolder([&] {
    const TSettingsResult saved = SaveSettings(file_, TMemIniFile());
    // A failed expectation in the child would not reach the parent's test result, so codes do: 1
    // for an accepted save, 2 for a message without the path or the reason.
    if (saved) return 1;
    return saved.Error.find(file_) != std::string::npos &&
                   saved.Error.find(std::strerror(EACCES)) != std::string::npos
               ? 0
               : 2;
  });
  if (status == test::kChildCannot) GTEST_SKIP() << "cannot make a folder that refuses new files";
  EXPECT_EQ(status, 0);
  EXPECT_EQ(ReadBytes(file_), oldBytes);
}

TEST_F(SettingsFileTest, OnlyRegularFilesAreReadAndNothingWaits) {
  ASSERT_EQ(::mkfifo(file_.c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo((folder_ / "settings.temp").c_str(), 0600), 0);
  // Opening a named pipe for reading would wait for a writer: the child is killed then.
  const int status = test::RunInChild(
      [&] {
        TMemIniFile store;
        const TSettingsResult loaded = LoadSettings(file_, store);
        if (loaded || loaded.Missing()) return 1;
        if (loaded.Error != file_ + " is not a regular file") return 2;
        // The backup is a pipe as well, so this second load also has to refuse it without waiting
        // for a writer.
        return LoadBackup(file_, store) ? 3 : 0;
      },
      false, std::chrono::seconds(5));
  EXPECT_EQ(status, 0) << "-1: the load waited on the pipe";
}

TEST_F(SettingsFileTest, AFolderThatCannotBeSearchedIsAFailureNotAMissingFile) {
  ASSERT_TRUE(SaveSettings(file_, Generation(1)));
  test::GiveToChildUser(folder_);
  // Without search permission the file cannot even be looked up. Whether it exists is unknown, so
  // the load must report the access error and not claim that the file is missing.
  fs::permissions(folder_, fs::perms::none);
  const int status = test::RunInChild(
      [&] {
        if (::access(folder_.c_str(), X_OK) == 0) return test::kChildCannot;
        TMemIniFile store;
        const TSettingsResult loaded = LoadSettings(file_, store);
        if (loaded) return 1;
        if (loaded.Missing()) return 2;
        return loaded.Error.find(std::strerror(EACCES)) != std::string::npos ? 0 : 3;
      },
      true);
  fs::permissions(folder_, fs::perms::owner_all);
  if (status == test::kChildCannot) GTEST_SKIP() << "cannot make a folder that refuses a user";
  EXPECT_EQ(status, 0);
}

TEST_F(SettingsFileTest, KilledWhileSavingLeavesACompleteFile) {
  const TMemIniFile a = Generation(1);
  const TMemIniFile b = Generation(2);
  ASSERT_TRUE(SaveSettings(file_, a));

  // The fixed seed repeats the same series of delays on each run, though not the exact point at
  // which a kill lands.
  std::mt19937 random(12345);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  int rounds = 0;
  while (std::chrono::steady_clock::now() < deadline) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // The loop has no end, so the child cannot run on into the parent's assertions or teardown.
      // It begins with b because a is already on disk, which makes the first save a real change.
      for (int k = 0;; ++k) SaveSettings(file_, k % 2 == 0 ? b : a);
    }
    ::usleep(std::uniform_int_distribution<unsigned>(500, 20000)(random));
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));

    TMemIniFile loaded;
    // Each round starts from whatever the killed save before it left, so leftovers pile up and
    // must not disturb later saves or loads.
    ASSERT_TRUE(LoadSettings(file_, loaded)) << "round " << rounds;
    const std::string text = loaded.GetText();
    // Both generations are valid results, since the kill may fall before or after the replacement.
    // A mixed or shortened text matches neither.
    ASSERT_TRUE(text == a.GetText() || text == b.GetText()) << "round " << rounds;
    ++rounds;
  }
  // Delays are at most 20 ms, so three seconds leave room for about 150 rounds even with the
  // longest ones. The low bound just catches a loop that hardly ran.
  EXPECT_GT(rounds, 10);
}

TEST_F(SettingsFileTest, OldLeftoversOfKilledSavesAreRemoved) {
  const fs::path stale = folder_ / ".settings.dat.AbC123";
  const fs::path fresh = folder_ / ".settings.dat.XyZ789";
  // This suffix has seven characters where the other two have six, so the name lacks the shape of
  // a temporary file. It is aged like stale, so that its name alone can be what keeps it.
  const fs::path other = folder_ / ".settings.dat.notours";
  for (const auto& path : {stale, fresh, other}) std::ofstream(path) << "x";
  const auto old = fs::file_time_type::clock::now() - std::chrono::hours(2);
  fs::last_write_time(stale, old);
  fs::last_write_time(other, old);
  ASSERT_TRUE(SaveSettings(file_, TMemIniFile()));
  EXPECT_FALSE(fs::exists(stale));
  EXPECT_TRUE(fs::exists(fresh));  // may be another running copy's save
  EXPECT_TRUE(fs::exists(other));
}

}  // namespace
}  // namespace orvena
