// Rows of a database file for tests: put in by column name, read back as text.
#pragma once

#include "platform/vdb/Vdb.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace VdbRows {

using Row = std::vector<std::pair<std::string, VdbValue>>;

// Adds rows to a table of a database file; returns the record id of the last (0 when none were
// added). A table the file does not have fails the test.
inline int64_t Insert(const char* file, const std::string& table, const std::vector<Row>& rows)
{
    VdbDatabase db;
    db.Open(file);
    VdbTable* t = nullptr;
    for (uint32_t i = 1; i <= db.TableCount(); ++i)
        if (db.Table(i)->Name() == table)
            t = db.Table(i);
    [&] { ASSERT_NE(t, nullptr) << table; }();
    if (!t)
        return 0;
    int64_t id = 0;
    for (const Row& row : rows) {
        t->Blank();
        for (const auto& [column, value] : row)
            t->FieldByName(column)->SetValue(value);
        t->Add();
        id = t->RecordId();
    }
    return id;
}

// The named columns of every row of a query, each row as "a|b|c" (no value reads as empty, a
// column the query does not have as "?").
inline std::vector<std::string> Dump(const char* file, const std::string& sql, std::initializer_list<const char*> columns)
{
    VdbDatabase db;
    db.Open(file);
    VdbCursor c(db, sql, 1);
    std::vector<std::string> out;
    for (uint32_t i = 1; i <= c.RecordCount(); ++i) {
        c.GoTo(i);
        std::string line;
        bool first = true;
        for (const char* column : columns) {
            const VdbField* f = c.FieldByName(column);
            if (!first)
                line += '|';
            line += f ? f->GetString() : std::string("?");
            first = false;
        }
        out.push_back(line);
    }
    return out;
}

}  // namespace VdbRows
