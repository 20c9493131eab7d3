/*
 * Builds the input message for a prepared statement in two passes. The first pass reads each
 * slot's type, subtype and character set from the statement's input metadata. It writes blob
 * parameters into new blobs in the target transaction, and sets every other non-null slot in a
 * metadata builder to INT64, DOUBLE or VARYING according to the parameter's own kind. The second
 * pass uses the finished metadata's offsets to lay out a zeroed buffer with each slot's null flag
 * and value.
 */
#include "platform/FbMessage.h"

#include <algorithm>
#include <cstring>

#include "platform/FbAccess.h"
#include "platform/FbCharsets.h"
#include "platform/FbValues.h"

using Firebird::IAttachment;
using Firebird::IBlob;
using Firebird::IMessageMetadata;
using Firebird::IMetadataBuilder;
using Firebird::ITransaction;

namespace fbclient {

namespace {

// Writes a blob with the given bytes and returns its id.
ISC_QUAD CreateBlob(TClient& c, IAttachment* att, ITransaction* tra, const std::string& data) {
  // Writes the bytes in pieces of at most 32768: 70000 bytes go as 32768, 32768 and 4464. Empty
  // data writes no segment and gives an empty blob whose id is still returned.
  TStatus st(c);
  ISC_QUAD id{};
  TRef<IBlob> blob(att->createBlob(st.status(), tra, &id, 0, nullptr));
  size_t pos = 0;
  while (pos < data.size()) {
    unsigned n = static_cast<unsigned>(std::min<size_t>(32768, data.size() - pos));
    blob->putSegment(st.status(), n, data.data() + pos);
    pos += n;
  }
  blob->close(st.status());
  blob.forget();
  return id;
}

bool IsTextType(unsigned t) {
  return t == SQL_TEXT || t == SQL_VARYING;
}

}  // namespace

TInputMessage BuildInputMessage(const TMessageTarget& target, IMessageMetadata* statementInput,
                                const std::vector<const TFbParam*>& params) {
  TInputMessage msg;
  const auto nIn = static_cast<unsigned>(params.size());
  // With no parameters, meta stays null and the buffer stays empty, so Data() returns null.
  if (nIn == 0) return msg;
  TStatus st(target.client);
  struct Value {
    const TFbParam* p;
    std::string bytes;
    ISC_QUAD blob{};
  };
  // Each parameter's converted bytes or blob id is kept here between the passes, because offsets
  // exist only once every slot of the builder is set.
  std::vector<Value> values(nIn);
  TRef<IMetadataBuilder> b(statementInput->getBuilder(st.status()));
  for (unsigned i = 0; i < nIn; ++i) {
    const TFbParam& p = *params[i];
    Value& v = values[i];
    v.p = &p;
    const unsigned type = statementInput->getType(st.status(), i);
    const int sub = statementInput->getSubType(st.status(), i);
    const unsigned cs = statementInput->getCharSet(st.status(), i);
    const std::string what =
        target.describe + ": parameter " + (p.Name().empty() ? std::to_string(i + 1) : p.Name());
    // A null parameter keeps the statement's own type in the builder, and only its null flag is
    // written later.
    if (p.Kind() == TFbParam::TKind::Null) continue;
    std::string text;
    // Bytes are passed as given and never converted from UTF-8, whatever the slot's character set.
    bool raw = p.Kind() == TFbParam::TKind::Bytes;
    switch (p.Kind()) {
      case TFbParam::TKind::Text:
      case TFbParam::TKind::Bytes:
        text = p.TextValue();
        break;
      case TFbParam::TKind::Integer:
        text = std::to_string(p.IntValue());
        break;
      case TFbParam::TKind::Float:
        text = FormatFloat(p.FloatValue());
        break;
      default:
        break;
    }
    // The builder slot keeps SQL_BLOB, and the second pass copies the blob id into it. A number
    // meant for a blob goes in as its decimal text.
    if (type == SQL_BLOB) {
      if (!raw && sub == isc_blob_text && cs != kCsOctets) text = target.codec.FromUtf8(text, what);
      v.blob = CreateBlob(target.client, target.attachment, target.transaction, text);
      continue;
    }
    // Integers and floats go as INT64 or DOUBLE whatever the statement's type, and the server
    // converts them to the column's type.
    if (p.Kind() == TFbParam::TKind::Integer) {
      b->setType(st.status(), i, SQL_INT64);
      b->setSubType(st.status(), i, 0);
      b->setLength(st.status(), i, sizeof(ISC_INT64));
      b->setScale(st.status(), i, 0);
      continue;
    }
    if (p.Kind() == TFbParam::TKind::Float) {
      b->setType(st.status(), i, SQL_DOUBLE);
      b->setSubType(st.status(), i, 0);
      b->setLength(st.status(), i, sizeof(double));
      b->setScale(st.status(), i, 0);
      continue;
    }
    // Text for a non-text slot, such as a date given as text, is encoded in the connection's
    // character set. A CHAR or VARCHAR slot uses its own set, and OCTETS keeps the bytes
    // unconverted.
    unsigned textCs = IsTextType(type) ? cs : target.connectionCharSet;
    v.bytes = (raw || textCs == kCsOctets) ? text : target.codec.FromUtf8(text, what);
    if (v.bytes.size() > 32765) throw EFbError(what + ": the text is longer than 32765 bytes");
    b->setType(st.status(), i, SQL_VARYING);
    b->setSubType(st.status(), i, 0);
    // An empty text still gets a slot one byte long, and its length prefix is written as 0.
    b->setLength(st.status(), i, static_cast<unsigned>(std::max<size_t>(v.bytes.size(), 1)));
    b->setScale(st.status(), i, 0);
    b->setCharSet(st.status(), i, textCs);
  }
  msg.meta.reset(b->getMetadata(st.status()));
  IMessageMetadata* meta = msg.meta.get();
  msg.buffer.assign(meta->getMessageLength(st.status()), 0);
  for (unsigned i = 0; i < nIn; ++i) {
    const Value& v = values[i];
    unsigned char* data = msg.buffer.data() + meta->getOffset(st.status(), i);
    // Every slot gets its flag: -1 for null and 0 otherwise.
    short nullFlag = v.p->IsNull() ? -1 : 0;
    std::memcpy(msg.buffer.data() + meta->getNullOffset(st.status(), i), &nullFlag,
                sizeof nullFlag);
    if (v.p->IsNull()) continue;
    // The type is read back from the finished metadata, so a blob slot takes the id written in the
    // first pass, and every other type falls to the VARYING layout.
    switch (meta->getType(st.status(), i)) {
      case SQL_BLOB:
        std::memcpy(data, &v.blob, sizeof v.blob);
        break;
      case SQL_INT64: {
        ISC_INT64 x = v.p->IntValue();
        std::memcpy(data, &x, sizeof x);
        break;
      }
      case SQL_DOUBLE: {
        double x = v.p->FloatValue();
        std::memcpy(data, &x, sizeof x);
        break;
      }
      // VARYING layout: a two-byte length in native order, then the bytes.
      default: {
        auto len = static_cast<unsigned short>(v.bytes.size());
        std::memcpy(data, &len, sizeof len);
        std::memcpy(data + sizeof len, v.bytes.data(), v.bytes.size());
        break;
      }
    }
  }
  return msg;
}

}  // namespace fbclient
