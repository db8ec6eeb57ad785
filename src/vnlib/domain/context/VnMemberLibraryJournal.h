#pragma once
// VnMemberLibraryJournal: what happened to the stored libraries of the home's members during this
// run, in one order, so that the answer to a request sent for a member, which may come after
// another answer, after her sign-out or after a new loan of the same item, can tell whether what it
// is about still stands. The request notes the journal's mark when it is sent; its answer asks
// whether, since then, the member signed in again (a later context of hers keeps her library) or
// anything changed for the item in her library: a loan of it joined it, a loan, read-now loan or
// sample of it was taken, or a return of it was answered. One journal per bookstore context,
// shared by its user contexts; used on the main thread only.
#include <cstdint>
#include <map>
#include <string>
#include <utility>

class VnMemberLibraryJournal {
  public:
    // Where the journal stands now; every entry made later is past it.
    uint64_t mark() const { return sequence_; }
    // A user context was made for the member (a sign-in, or the restored sign-in of a start).
    void noteContextMade(const std::string& member);
    // Something changed for the item in the member's library (see above).
    void noteItemChanged(const std::string& member, const std::string& code);

    bool contextMadeSince(const std::string& member, uint64_t mark) const;
    bool itemChangedSince(const std::string& member, const std::string& code, uint64_t mark) const;

  private:
    uint64_t sequence_ = 0;
    std::map<std::string, uint64_t> contextsMade_;
    std::map<std::pair<std::string, std::string>, uint64_t> itemsChanged_;
};
