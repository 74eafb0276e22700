// A large table of plain values that starts as zeros, held in calloc's
// memory: the kernel hands out fresh pages already cleared, so a page of
// the table that is never written is never touched either. Clearing such a
// table on construction made every run fault in and wipe all of its pages.
#pragma once
#include <cstdlib>
#include <memory>
#include <new>
#include <type_traits>

namespace platform {

template <class Table>
class ZeroedTable {
  static_assert(std::is_trivially_copyable_v<Table> && std::is_trivially_default_constructible_v<Table>,
                "only a table of plain values may start as calloc's zeros");

 public:
  ZeroedTable() : table_(static_cast<Table*>(std::calloc(1, sizeof(Table)))) {
    if (!table_) throw std::bad_alloc();
  }
  Table& operator*() { return *table_; }
  const Table& operator*() const { return *table_; }
  Table* operator->() { return table_.get(); }
  const Table* operator->() const { return table_.get(); }

 private:
  struct Free {
    void operator()(Table* table) const { std::free(table); }
  };
  std::unique_ptr<Table, Free> table_;
};

}  // namespace platform
