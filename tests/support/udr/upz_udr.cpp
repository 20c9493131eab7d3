// upz_udr: a small module of the UDR engine, loaded by the Firebird engine of
// the tests (embedded and the private server) so that routines and triggers
// declared EXTERNAL NAME '...' ENGINE UDR can be created on a real database.
//
//   create function sum_int (a integer, b integer) returns integer
//     external name 'upz_udr!sum_int' engine udr;
//   create function product_int (a integer, b integer) returns integer
//     external name 'upz_udr!product_int' engine udr;
//   create procedure gen_rows (n integer) returns (i integer)
//     external name 'upz_udr!gen_rows' engine udr;
//   create procedure count_down (n integer) returns (i integer)
//     external name 'upz_udr!count_down' engine udr;
//   create trigger t_mark for t before insert or update
//     external name 'upz_udr!set_column' engine udr as 'MARKED';
//
// sum_int and product_int are NULL when an argument is, and an error when the
// result does not fit an INTEGER; gen_rows returns the rows 1 to n,
// count_down the rows n to 1; set_column sets the INTEGER column that its
// text names to 1 in the new row (in a BEFORE trigger, where the row can
// still change).
#define FB_UDR_STATUS_TYPE ::Firebird::ThrowStatusWrapper

#include <firebird/UdrCppEngine.h>

#include <cstdint>
#include <cstring>
#include <string>

namespace {

// Raises a Firebird error with the given text in the calling statement.
[[noreturn]] void Fail(FB_UDR_STATUS_TYPE* status, const std::string& text) {
  const ISC_STATUS vector[] = {isc_arg_gds, isc_random, isc_arg_string,
                               reinterpret_cast<ISC_STATUS>(text.c_str()), isc_arg_end};
  throw ::Firebird::FbException(status, vector);
}

// The INTEGER result of a routine, or an error naming it when the value does
// not fit.
ISC_LONG Checked(FB_UDR_STATUS_TYPE* status, const char* routine, long long value) {
  if (value < INT32_MIN || value > INT32_MAX)
    Fail(status, std::string("upz_udr!") + routine + ": the result " + std::to_string(value) +
                     " does not fit an INTEGER");
  return static_cast<ISC_LONG>(value);
}

}  // namespace

FB_UDR_BEGIN_FUNCTION(sum_int)
FB_UDR_MESSAGE(InMessage, (FB_INTEGER, a)(FB_INTEGER, b));
FB_UDR_MESSAGE(OutMessage, (FB_INTEGER, result));

FB_UDR_EXECUTE_FUNCTION {
  (void)context;
  out->resultNull = in->aNull || in->bNull ? FB_TRUE : FB_FALSE;
  out->result =
      out->resultNull ? 0 : Checked(status, "sum_int", static_cast<long long>(in->a) + in->b);
}
FB_UDR_END_FUNCTION

FB_UDR_BEGIN_FUNCTION(product_int)
FB_UDR_MESSAGE(InMessage, (FB_INTEGER, a)(FB_INTEGER, b));
FB_UDR_MESSAGE(OutMessage, (FB_INTEGER, result));

FB_UDR_EXECUTE_FUNCTION {
  (void)context;
  out->resultNull = in->aNull || in->bNull ? FB_TRUE : FB_FALSE;
  out->result =
      out->resultNull ? 0 : Checked(status, "product_int", static_cast<long long>(in->a) * in->b);
}
FB_UDR_END_FUNCTION

FB_UDR_BEGIN_PROCEDURE(gen_rows)
FB_UDR_MESSAGE(InMessage, (FB_INTEGER, n));
FB_UDR_MESSAGE(OutMessage, (FB_INTEGER, i));

FB_UDR_EXECUTE_PROCEDURE {
  (void)status;
  last = in->nNull ? 0 : in->n;
  out->iNull = FB_FALSE;
  out->i = 0;
}

FB_UDR_FETCH_PROCEDURE {
  (void)status;
  if (out->i >= last) return false;
  ++out->i;
  return true;
}

ISC_LONG last = 0;
FB_UDR_END_PROCEDURE

FB_UDR_BEGIN_PROCEDURE(count_down)
FB_UDR_MESSAGE(InMessage, (FB_INTEGER, n));
FB_UDR_MESSAGE(OutMessage, (FB_INTEGER, i));

FB_UDR_EXECUTE_PROCEDURE {
  (void)status;
  out->iNull = FB_FALSE;
  out->i = in->nNull || in->n < 0 ? 1 : in->n + 1;
}

FB_UDR_FETCH_PROCEDURE {
  (void)status;
  if (out->i <= 1) return false;
  --out->i;
  return true;
}
FB_UDR_END_PROCEDURE

FB_UDR_BEGIN_TRIGGER(set_column)
FB_UDR_EXECUTE_TRIGGER {
  (void)context;
  (void)action;
  (void)oldFields;
  if (!newFields) return;  // a DELETE, or a database trigger: no new row
  std::string column(metadata->getBody(status) ? metadata->getBody(status) : "");
  while (!column.empty() && column.back() == ' ') column.pop_back();
  if (column.empty()) Fail(status, "upz_udr!set_column: the trigger's text names no column");
  ::Firebird::IMessageMetadata* fields = metadata->getTriggerMetadata(status);
  const unsigned count = fields->getCount(status);
  for (unsigned k = 0; k < count; ++k) {
    if (column != fields->getField(status, k)) continue;
    if (fields->getType(status, k) != SQL_LONG || fields->getScale(status, k) != 0) {
      fields->release();
      Fail(status, "upz_udr!set_column: column " + column + " is not an INTEGER");
    }
    auto* row = reinterpret_cast<unsigned char*>(newFields);
    const ISC_LONG one = 1;
    const ISC_SHORT notNull = 0;
    std::memcpy(row + fields->getOffset(status, k), &one, sizeof one);
    std::memcpy(row + fields->getNullOffset(status, k), &notNull, sizeof notNull);
    fields->release();
    return;
  }
  fields->release();
  Fail(status, "upz_udr!set_column: the table has no column " + column);
}
FB_UDR_END_TRIGGER

FB_UDR_IMPLEMENT_ENTRY_POINT

namespace {

// The helper header registers each factory in a list of nodes made with new
// and never deleted; they go when the engine unloads the module.
template <typename T>
void FreeNodes(::Firebird::Udr::RegistrationNode<T>*& list) {
  while (list) {
    ::Firebird::Udr::RegistrationNode<T>* next = list->next;
    delete list;
    list = next;
  }
}

struct RegistrationCleanup {
  ~RegistrationCleanup() {
    FreeNodes(::Firebird::Udr::regFunctions);
    FreeNodes(::Firebird::Udr::regProcedures);
    FreeNodes(::Firebird::Udr::regTriggers);
  }
} registrationCleanup;

}  // namespace
