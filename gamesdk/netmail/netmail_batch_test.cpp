// Many netmails written as one: numbered only once all are on the disk,
// never over another writer's message, and nothing half done left for the
// mailer to find.
#include <gtest/gtest.h>

#include <cerrno>
#include <set>
#include <string>
#include <vector>

#include "core/byte_order.h"
#include "gamesdk/netmail/netmail.h"
#include "gamesdk/netmail/netmail_test_support.h"
#include "platform/file_faults.h"
#include "platform/platform.h"

namespace {

using netmail_test::NetmailTest;
using netmail_test::node;

class NetmailBatchTest : public NetmailTest {
 protected:
  // add_message takes the subject from ctx_, so it is set there first. The subject is what tells
  // the messages apart later, whatever number each one gets.
  int add(NetmailBatch* batch, const std::string& subject, const LeagueNode& to) {
    std::snprintf(ctx_.subject, sizeof ctx_.subject, "%s", subject.c_str());
    return batch->add_message(&ctx_, &to, "", 0);
  }
  // The subject starts at byte 72 of the stored header and ends at its NUL. A file shorter than
  // the header, such as the one byte that touch writes, gives "(none)" instead of being read past
  // its end.
  std::string subject_of(const std::string& name) {
    std::string m = read(name);
    return m.size() < NETMAIL_HEADER_SIZE ? "(none)" : std::string(m.c_str() + 72);
  }
  // A work file such as 5.msg.NEW does not match "*.msg", so this list and messages() do not
  // overlap.
  std::vector<std::string> work_files() const { return plat::list_directory(dir_, "*.NEW", false); }
  std::vector<std::string> messages() const { return plat::list_directory(dir_, "*.msg", false); }
};

TEST_F(NetmailBatchTest, ThirtyMessagesTakeTheNextNumbersWithOneSync) {
  touch("4.msg");
  LeagueNode to = node("1:1/2", 2);
  // Stands before the batch so that the steps of every add and of publish are counted.
  plat::FileFaults counting;
  NetmailBatch batch(numbers_, dir_.c_str());
  for (int i = 0; i < 30; ++i) ASSERT_EQ(NETMAIL_SUCCESS, add(&batch, "copy " + std::to_string(i), to));
  EXPECT_EQ(1u, messages().size()) << "the mailer sees none before all are on the disk";
  EXPECT_EQ(30u, work_files().size());
  EXPECT_EQ(0, counting.count(plat::STEP_SYNC));
  EXPECT_EQ(std::vector<bool>(30, true), batch.publish());
  EXPECT_EQ(1, counting.count(plat::STEP_SYNC));
  // Numbers follow the order of the adds: with 4.msg the highest before, copy 0 becomes 5.msg and
  // copy 29 becomes 34.msg, which leaves 35 as the next.
  for (int i = 0; i < 30; ++i) EXPECT_EQ("copy " + std::to_string(i), subject_of(std::to_string(5 + i) + ".msg"));
  EXPECT_TRUE(work_files().empty());
  EXPECT_EQ(35, netmail_next_number(numbers_, dir_.c_str()));
}

TEST_F(NetmailBatchTest, ANumberAnotherWriterTookMeanwhileIsNeverWrittenOver) {
  LeagueNode to = node("1:1/2", 2);
  NetmailBatch batch(numbers_, dir_.c_str());
  for (const char* s : {"a", "b", "c"}) ASSERT_EQ(NETMAIL_SUCCESS, add(&batch, s, to));
  touch("2.msg");  // another program's message under the number reserved for "b"
  EXPECT_EQ(std::vector<bool>(3, true), batch.publish());
  EXPECT_EQ("x", read("2.msg"));
  EXPECT_EQ("a", subject_of("1.msg"));
  // With 1, 2 and 3 reserved and 2 taken, b has to move on. Comparing a set leaves open whether b
  // or c ends under 4.
  std::set<std::string> subjects = {subject_of("3.msg"), subject_of("4.msg")};
  EXPECT_EQ((std::set<std::string>{"b", "c"}), subjects);
  EXPECT_TRUE(work_files().empty());
  EXPECT_EQ(5, netmail_next_number(numbers_, dir_.c_str()));
}

// Each case upsets a batch of a, b and c and states which of them publish reports as numbered. A
// failed write or rename of one message costs only that message, while a failed sync costs all
// three, since it covers the batch as a whole.
TEST_F(NetmailBatchTest, AMessageThatFailsIsNotNumberedAndLeavesNoWorkFile) {
  LeagueNode to = node("1:1/2", 2), nowhere = node("", 3);
  struct Case {
    const char* what;
    plat::FileFault fault;
    // Set in the last case only, whose fault waits for a 99th sync that three messages do not
    // reach: there b fails for its empty address alone.
    bool bad_second_node;
    std::vector<bool> numbered;
  } cases[] = {
      {"the second message's write", {.steps = plat::STEP_WRITE, .nth = 2, .error = ENOSPC}, false,
       {true, false, true}},
      {"a write cut short", {.steps = plat::STEP_WRITE, .nth = 2, .error = ENOSPC, .partial_bytes = 100}, false,
       {true, false, true}},
      {"the second rename", {.steps = plat::STEP_RENAME, .nth = 2, .error = EIO}, false, {true, false, true}},
      {"the flush", {.steps = plat::STEP_SYNC, .nth = 1, .error = EIO}, false, {false, false, false}},
      // The first forces the work files' names, the second the numbers.
      {"the sync of the numbers in the directory", {.steps = plat::STEP_SYNC_DIRECTORY, .nth = 2, .error = EIO},
       false, {false, false, false}},
      {"a full disk", plat::full_disk(), false, {false, false, false}},
      {"a node without an address", {.steps = plat::STEP_SYNC, .nth = 99}, true, {true, false, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The cases share one directory, so its files and the known numbers are both cleared;
    // otherwise a case would count on from the one before.
    for (const std::string& name : plat::list_directory(dir_, "*", false)) plat::remove_file(dir_ + name);
    numbers_ = {};
    std::vector<bool> numbered;
    {
      // Locals are destroyed in reverse order, so the batch cleans up while the faults are still
      // in place, and the checks after the block see what that left.
      plat::FileFaults faults;
      faults.fail(c.fault);
      NetmailBatch batch(numbers_, dir_.c_str());
      // The results of the adds are ignored because publish answers for each add in turn, a failed
      // one included: index 1 is b even when b was not written.
      add(&batch, "a", to);
      add(&batch, "b", c.bad_second_node ? nowhere : to);
      add(&batch, "c", to);
      numbered = batch.publish();
    }
    EXPECT_EQ(c.numbered, numbered);
    std::set<std::string> expected, found;
    // Turns the flags into subjects, so {true, false, true} expects a and c. The messages found
    // must be exactly these: a false flag also means that no message was left behind.
    for (size_t i = 0; i < numbered.size(); ++i)
      if (numbered[i]) expected.insert(std::string(1, static_cast<char>('a' + i)));
    for (const std::string& name : messages()) found.insert(subject_of(name));
    EXPECT_EQ(expected, found);
    EXPECT_TRUE(work_files().empty());
  }
}

TEST_F(NetmailBatchTest, ABatchNeverPublishedLeavesNothing) {
  LeagueNode to = node("1:1/2", 2);
  {
    NetmailBatch batch(numbers_, dir_.c_str());
    add(&batch, "a", to);
    add(&batch, "b", to);
  }
  EXPECT_TRUE(plat::list_directory(dir_, "*", false).empty());
}

TEST_F(NetmailBatchTest, WaitingSubjectsAndTheWorkADeadRunLeft) {
  LeagueNode to = node("1:1/2", 2);
  for (const char* s : {"/bbs/OUTBOUND/ZR020101.001", "^/bbs/OUTBOUND/ZR020102.001"}) {
    std::snprintf(ctx_.subject, sizeof ctx_.subject, "%s", s);
    ASSERT_EQ(NETMAIL_SUCCESS, netmail_send(numbers_, &ctx_, &to, "", 0));
  }
  touch("7.msg");  // no header: no subject
  // Work files that runs wrote and never numbered: one of this league's
  // copies, one of another program's.
  for (const auto& [name, subject] :
       {std::pair<std::string, std::string>{"8.msg.NEW", "/bbs/OUTBOUND/ZR030101.001"}, {"9.msg.NEW", "other"}}) {
    NetmailHeader h;
    std::snprintf(h.subject, sizeof h.subject, "%s", subject.c_str());
    // A header without any text is enough: it is complete, so only its subject decides whether the
    // file is removed.
    NetmailHeaderBytes b = encode_netmail_header(h);
    std::ofstream(dir_ + name, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), b.size());
  }
  // And one a writer died writing: its header cut short.
  std::ofstream(dir_ + "10.msg.NEW", std::ios::binary) << std::string(60, 'x');
  EXPECT_EQ((std::set<std::string>{"/bbs/OUTBOUND/ZR020101.001", "^/bbs/OUTBOUND/ZR020102.001"}),
            netmail_waiting_subjects(dir_.c_str()));
  // And one a writer is writing this moment: empty so far, and held.
  int held = plat::open_file(dir_ + "11.msg.NEW", plat::OPEN_WRITE | plat::OPEN_NEW, plat::Share::DenyReadWrite, nullptr);
  ASSERT_GE(held, 0);
  // 8.msg.NEW goes for its subject and 10.msg.NEW for its 60 bytes, less than a header. 9.msg.NEW
  // has a foreign subject and stays; 11.msg.NEW is shorter still, but stays because its writer
  // holds it open.
  netmail_remove_unnumbered(dir_.c_str(), {"/bbs/OUTBOUND/ZR030101.001", "^/bbs/OUTBOUND/ZR030101.001"});
  plat::close_file(held);
  EXPECT_EQ((std::vector<std::string>{"11.msg.NEW", "9.msg.NEW"}), work_files());
  // These are 1.msg and 2.msg from the two sends and 7.msg: the removal leaves a numbered message
  // alone even when it has no whole header.
  EXPECT_EQ(3u, messages().size());
}

}  // namespace
