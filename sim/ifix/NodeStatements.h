#pragma once
// Statement helpers shared by the two halves of the node store (the library
// operations and the administration). Internal to sim/ifix.
#include "sim/ifix/NodeStore.h"

#include <sqlite3.h>

#include <cstdint>
#include <string>

namespace fixsim {

void BindText(sqlite3_stmt *statement, int index, const std::string &text);
std::string ColumnText(sqlite3_stmt *statement, int column);

// A statement prepared for one use (the library operations keep theirs
// prepared in slots); failures throw NodeError.
class NodeStore::Statement
{
public:
    Statement(sqlite3 *db, const char *sql);
    ~Statement();
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    Statement &Bind(int index, const std::string &text);
    Statement &Bind(int index, std::int64_t value);
    // True while a row is there.
    bool Step();
    std::int64_t Int(int column);
    std::string Text(int column);

private:
    sqlite3 *m_db;
    sqlite3_stmt *m_statement = nullptr;
};

} // namespace fixsim
