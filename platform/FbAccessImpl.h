// The private state of the Firebird access components, shared by their
// source files: the attachment of a database, a transaction, and a query's
// statement, columns and current row.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/FbAccess.h"
#include "platform/FbCharsets.h"
#include "platform/FbClient.h"
#include "platform/FbSqlParams.h"
#include "platform/FbValues.h"
#include "platform/StrUtils.h"

namespace fbclient {

// One column of a query's output message: its name, type and where its value
// and null flag sit in the row.
struct TColumn {
  std::string name;
  unsigned type = 0;
  int subType = 0;
  unsigned length = 0;
  int scale = 0;
  unsigned charSet = 0;
  unsigned offset = 0;
  unsigned nullOffset = 0;
};

}  // namespace fbclient

struct TFbDatabase::Impl {
  fbclient::TClient* client = nullptr;
  fbclient::TRef<Firebird::IAttachment> att;
  std::unique_ptr<fbclient::TTextCodec> codec;
  unsigned charSetId = fbclient::kCsNone;
  int mbpc = 1;  // bytes per character of the connection character set
  int odsMajor = 0;
  unsigned generation = 0;  // changes with every attach
};

struct TFbTransaction::Impl {
  fbclient::TRef<Firebird::ITransaction> tra;
};

struct TFbCustomQuery::Impl {
  // Parameters, from the text.
  bool parsed = false;
  std::string parsedText;
  bool parsedParamCheck = true;
  fbclient::TParsedSql sql;
  std::vector<std::unique_ptr<TFbParam>> params;

  // The prepared statement.
  fbclient::TRef<Firebird::IStatement> stmt;
  TFbDatabase* stmtDb = nullptr;
  unsigned stmtGeneration = 0;
  unsigned stmtType = 0;
  fbclient::TRef<Firebird::IMessageMetadata> inMeta, outMeta;
  std::vector<fbclient::TColumn> cols;
  std::vector<std::unique_ptr<TFbField>> fields;
  // Column positions by name (letter case ignored; the first of equal names),
  // made once at prepare.
  std::unordered_map<std::string, size_t, upz::TextHash, upz::TextEqual> fieldIndex;
  // Segment buffer of blob reads, allocated at the first blob.
  std::unique_ptr<char[]> blobBuf;

  // The current row.
  std::vector<unsigned char> row, scratch;
  bool hasRow = false;
  fbclient::TRef<Firebird::IResultSet> cursor;
  TFbTransaction* rowTransaction = nullptr;       // the transaction the row was read in
  std::vector<std::optional<std::string>> blobs;  // blob contents read from this row
  std::string traceLabel;                         // the text's label for a wire trace
};
