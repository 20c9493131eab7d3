// The input message of a prepared statement, built from parameter values:
// each value goes in the type of its value (a 64-bit integer, a double, or
// text), and the server converts it to the type the statement wants; blob
// parameters are written as blobs first and go by their id.
#pragma once

#include <string>
#include <vector>

#include "platform/FbClient.h"

class TFbParam;

namespace fbclient {

class TTextCodec;

struct TInputMessage {
  TRef<Firebird::IMessageMetadata> meta;  // null without parameters
  std::vector<unsigned char> buffer;      // empty without parameters
  unsigned char* Data() { return buffer.empty() ? nullptr : buffer.data(); }
};

// Where the message goes and how its texts are converted.
struct TMessageTarget {
  TClient& client;
  Firebird::IAttachment* attachment;    // blobs are created here
  Firebird::ITransaction* transaction;  // ... in this transaction
  const TTextCodec& codec;              // the connection's character set
  unsigned connectionCharSet;           // its id
  std::string describe;                 // the statement, for error texts
};

// Builds the message for the statement's input metadata, one value per
// parameter slot (null pointers are not allowed; a null value is a TFbParam
// that IsNull). Raises EFbError for a text that cannot be converted or is
// longer than 32765 bytes, and lets Firebird::FbException of the client pass.
TInputMessage BuildInputMessage(const TMessageTarget& target,
                                Firebird::IMessageMetadata* statementInput,
                                const std::vector<const TFbParam*>& values);

}  // namespace fbclient
