// The throwing front ends of the key tables: the no-throw cores of key_table.cpp, with a
// failed growth turned into std::bad_alloc at this one boundary.
#include <cassert>
#include <new>

#include "foundation/containers/key_table.hpp"
#include "foundation/errors/exceptions.hpp"

namespace kyt::kernel {
namespace {

template <int Width>
KeyTableData<Width>& Checked(KeyTableData<Width>* t) {
  if (t == nullptr) throw KernelException("Invalid hash table size");
  return *t;
}

// The entry a core returned; 0 from a core that was handed a table means it could not
// grow.
int Grown(int entry) {
  if (entry == 0) throw std::bad_alloc();
  return entry;
}

template <int Width>
int InsertChecked(KeyTableData<Width>* t, const int* key) {
  return Grown(PushFrontKey<Width>(&Checked(t), key));
}

template <int Width>
void ResizeChecked(KeyTableData<Width>* t, int buckets, int entries) {
  KeyTableData<Width>& table = Checked(t);
  if (buckets < 0 || entries < 0 || (entries > 0 && entries < table.count)) {
    throw KernelException("Invalid hash table size");
  }
  // Chains are not rebuilt, so a new bucket count would strand the stored keys.
  assert(buckets == 0 || buckets == table.bucketCount || table.count == 0);
  const int rc = ResizeKeyStorage<Width>(&table, buckets, entries);
  if (rc != 0) throw std::bad_alloc();
}

// The unhashed answer comes first: only a hashed table's 0 means a failed growth.
template <class Table>
int FindOrInsertChecked(Table* t, const int* key) {
  if (Checked(t).bucketCount <= 0 || t->heads == nullptr) return 0;
  return Grown(Table::FindOrInsert(t, key));
}

}  // namespace

int KeyTable1::Insert(KeyTable1* t, const int* key) { return InsertChecked<1>(t, key); }

int KeyTable2::Insert(KeyTable2* t, const int* key) { return InsertChecked<2>(t, key); }
void KeyTable2::Resize(KeyTable2* t, int buckets, int entries) { ResizeChecked<2>(t, buckets, entries); }
int KeyTable2::FindOrInsertRecovery(KeyTable2* t, const int* key) { return FindOrInsertChecked(t, key); }
bool KeyTable2::InsertIfAbsent(KeyTable2* t, const int* key) {
  Checked(t);
  if (Find(t, key) != 0) return false;
  Grown(PushFrontKey<2>(t, key));
  return true;
}

void KeyTable3::Resize(KeyTable3* t, int buckets, int entries) { ResizeChecked<3>(t, buckets, entries); }
int KeyTable3::FindOrInsertRecovery(KeyTable3* t, const int* key) { return FindOrInsertChecked(t, key); }
int KeyTable3::InsertRecovery(KeyTable3* t, const int* key) { return InsertChecked<3>(t, key); }

int KeyTable4::Insert(KeyTable4* t, const int* key) { return InsertChecked<4>(t, key); }
void KeyTable4::Resize(KeyTable4* t, int buckets, int entries) { ResizeChecked<4>(t, buckets, entries); }

}  // namespace kyt::kernel
