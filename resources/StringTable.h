#pragma once
// The program's string table: texts stored by number among the resources.

namespace resources {

// The text with that number, or nullptr when the table has none.
const char *FindString(unsigned id);

} // namespace resources
