/*
 * Backs the database tests' readers. Rows flattens any query result into text lines, and Schema
 * runs one system-table query per kind of object through Rows and merges them into one sorted list
 * in the same format as SchemaV6.
 */
#include "RankingDbTestSupport.h"

// Each row becomes its cells joined by '|', with NULL as "<null>" and other values trimmed; a
// query with no rows gives an empty list.
QStringList RankingDbTest::Rows(const QString& sql)
{
    auto q = TRankingDatabase::GetQuery(Conn());
    q->SetSQL(sql);
    q->Open();
    QStringList rows;
    for (; !q->Eof(); q->Next()) {
        QStringList cells;
        for (int i = 0; i < q->FieldCount(); ++i)
            cells << (q->Fields(i).IsNull() ? QStringLiteral("<null>") : q->Fields(i).AsString().trimmed());
        rows << cells.join(u'|');
    }
    return rows;
}

QStringList RankingDbTest::Schema()
{
    QStringList lines;
    // The CASE turns type codes into names: 37 with length 256 prints "VARCHAR(256)", and 261 with
    // sub type 1 and segment 80 prints "BLOB1 SEG 80". Any other code prints as TYPE plus the
    // number, so an unexpected type still appears in a diff. A missing null flag reads 0, and a
    // missing default leaves the line ending in '|'.
    lines << Rows(QStringLiteral(
        "select trim(rf.rdb$relation_name) || '.' || trim(rf.rdb$field_name), "
        "case f.rdb$field_type when 7 then 'SMALLINT' when 8 then 'INTEGER' when 35 then 'TIMESTAMP' "
        "when 37 then 'VARCHAR(' || f.rdb$character_length || ')' "
        "when 261 then 'BLOB' || f.rdb$field_sub_type || ' SEG ' || f.rdb$segment_length "
        "else 'TYPE' || f.rdb$field_type end, "
        "coalesce(rf.rdb$null_flag, 0), coalesce(rf.rdb$default_source, '') "
        "from rdb$relation_fields rf join rdb$fields f on f.rdb$field_name = rf.rdb$field_source "
        "join rdb$relations r on r.rdb$relation_name = rf.rdb$relation_name "
        "where coalesce(r.rdb$system_flag, 0) = 0"));
    lines << Rows(QStringLiteral("select 'GENERATOR ' || trim(rdb$generator_name) from rdb$generators "
                                 "where coalesce(rdb$system_flag, 0) = 0"));
    // Indices whose names start with RDB$ are left out; keys are listed by the FK and PK queries
    // instead.
    lines << Rows(QStringLiteral(
        "select 'INDEX ' || trim(i.rdb$index_name) || ' ON ' || trim(i.rdb$relation_name) || '(' || "
        "trim(s.rdb$field_name) || ')' from rdb$indices i join rdb$index_segments s on s.rdb$index_name = "
        "i.rdb$index_name where coalesce(i.rdb$system_flag, 0) = 0 and i.rdb$index_name not starting "
        "'RDB$'"));
    // The target table is found by following the reference constraint to the unique constraint it
    // names; a key over several columns would give one line per column.
    lines << Rows(QStringLiteral(
        "select 'FK ' || trim(rc.rdb$relation_name) || '(' || trim(s.rdb$field_name) || ') -> ' || "
        "trim(pk.rdb$relation_name) || ' ' || trim(c.rdb$delete_rule) "
        "from rdb$relation_constraints rc join rdb$ref_constraints c on c.rdb$constraint_name = "
        "rc.rdb$constraint_name join rdb$relation_constraints pk on pk.rdb$constraint_name = "
        "c.rdb$const_name_uq join rdb$index_segments s on s.rdb$index_name = rc.rdb$index_name "
        "where rc.rdb$constraint_type = 'FOREIGN KEY'"));
    lines << Rows(QStringLiteral(
        "select 'PK ' || trim(rc.rdb$relation_name) || '(' || trim(s.rdb$field_name) || ')' "
        "from rdb$relation_constraints rc join rdb$index_segments s on s.rdb$index_name = rc.rdb$index_name "
        "where rc.rdb$constraint_type = 'PRIMARY KEY'"));
    // A missing relation type reads 0, the kind the ordinary tables show in SchemaV6.
    lines << Rows(
        QStringLiteral("select 'KIND ' || trim(rdb$relation_name) || ' ' || coalesce(rdb$relation_type, 0) "
                       "from rdb$relations where coalesce(rdb$system_flag, 0) = 0"));
    // Sorting makes the result independent of both the query order and the row order within each
    // query.
    lines.sort();
    return lines;
}
