#pragma once
// VnMemberLibraryJournal: what happened to the stored libraries of the home's members during this
// run, in one order, so that the answer to a request sent for a member, which may come after
// another answer, after her sign-out or after a new loan of the same item, can tell whether what it
// is about still stands.
//
// Changes are ordered by when they were asked for. A request takes a mark of its own as it is sent
// (markSent), and the change its answer makes is noted under that mark, whenever the answer comes;
// so is a loan that joins her library through a list of her shelves, under the mark the list was
// asked at. What she does on this machine (a sample taken, a sign-in) is noted under a fresh mark
// as it happens. An answer may then change her library only while nothing is noted for its item
// under a later mark than its request's: an older request's answer never outweighs a newer one's,
// whichever comes first. One journal per bookstore context, shared by its user contexts; used on
// the main thread only.
#include <cstdint>
#include <map>
#include <string>
#include <utility>

class VnMemberLibraryJournal {
  public:
    // A mark for a request being sent now (or a list being asked for): later than every mark
    // given or noted so far.
    uint64_t markSent() { return ++sequence_; }
    // A user context was made for the member (a sign-in, or the restored sign-in of a start).
    void noteContextMade(const std::string& member);
    // Something changed for the item in the member's library now (a sample taken).
    void noteItemChanged(const std::string& member, const std::string& code);
    // The item changed in the member's library as a request sent at `sentAt` asked: an answer
    // taken, or a list that brought a loan of it.
    void noteItemChanged(const std::string& member, const std::string& code, uint64_t sentAt);

    bool contextMadeSince(const std::string& member, uint64_t mark) const;
    // Whether a change of the item is noted under a later mark than `mark`.
    bool itemChangedSince(const std::string& member, const std::string& code, uint64_t mark) const;

  private:
    uint64_t sequence_ = 0;
    std::map<std::string, uint64_t> contextsMade_;
    std::map<std::pair<std::string, std::string>, uint64_t> itemsChanged_;
};
