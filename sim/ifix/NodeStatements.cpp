/*
 * Thin wrappers over SQLite's C calls for statements that live as long as a C++ object. A caller
 * prepares the SQL in the constructor, chains Bind calls, then calls Step before reading a column;
 * the destructor finalizes the statement. Failures of prepare and step surface as NodeError with
 * the connection's message.
 */
#include "sim/ifix/NodeStatements.h"

namespace fixsim {

void BindText(sqlite3_stmt *statement, int index, const std::string &text)
{
    // SQLITE_TRANSIENT makes SQLite copy the bytes, so temporaries may be bound.
    sqlite3_bind_text(statement, index, text.data(), static_cast<int>(text.size()),
                      SQLITE_TRANSIENT);
}

std::string ColumnText(sqlite3_stmt *statement, int column)
{
    // The text call comes before the byte count because it may convert the value to UTF-8 and
    // change its size. NULL becomes an empty string.
    const auto *text = sqlite3_column_text(statement, column);
    const int size = sqlite3_column_bytes(statement, column);
    return text == nullptr ? std::string()
                           : std::string(reinterpret_cast<const char *>(text),
                                         static_cast<std::size_t>(size));
}

NodeStore::Statement::Statement(sqlite3 *db, const char *sql) : m_db(db)
{
    if (sqlite3_prepare_v2(db, sql, -1, &m_statement, nullptr) != SQLITE_OK)
        throw NodeError(std::string("node database: ") + sqlite3_errmsg(db));
}

NodeStore::Statement::~Statement() { sqlite3_finalize(m_statement); }

NodeStore::Statement &NodeStore::Statement::Bind(int index, const std::string &text)
{
    BindText(m_statement, index, text);
    return *this;
}

NodeStore::Statement &NodeStore::Statement::Bind(int index, std::int64_t value)
{
    sqlite3_bind_int64(m_statement, index, value);
    return *this;
}

bool NodeStore::Statement::Step()
{
    const int result = sqlite3_step(m_statement);
    if (result == SQLITE_ROW)
        return true;
    if (result == SQLITE_DONE)
        return false;
    throw NodeError(std::string("node database: ") + sqlite3_errmsg(m_db));
}

std::int64_t NodeStore::Statement::Int(int column)
{
    return sqlite3_column_int64(m_statement, column);
}

std::string NodeStore::Statement::Text(int column) { return ColumnText(m_statement, column); }

} // namespace fixsim
