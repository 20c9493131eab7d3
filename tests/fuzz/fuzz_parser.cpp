// libFuzzer target: the SQL scanner, the Firebird script parser and the body
// parser on arbitrary text must end with symbols and messages, never in a
// fault, a hang or a read outside the text.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "engine/model/dbcCompObj.h"
#include "engine/objects/dbcComp_Fnc.h"
#include "engine/objects/dbcComp_Prc.h"
#include "engine/script/dbcIBExParser.h"

namespace {

// A small collection the bodies can refer to.
void Fill(TObjs& objs) {
  objs.SetDatabaseType(dbInterBase);
  auto t = std::make_unique<TTblData>(&objs);
  t->SetObjName("T1");
  for (const char* f : {"ID", "F1", "NAME"}) {
    auto fld = std::make_unique<TFldData>(&objs);
    fld->SetObjName(f);
    t->AddField(std::move(fld));
  }
  objs.AddObj(std::move(t));
  auto g = std::make_unique<TGnrData>(&objs);
  g->SetObjName("G1");
  objs.AddObj(std::move(g));
  auto pkg = std::make_unique<TPkgData>(&objs);
  pkg->SetObjName("PKG");
  objs.AddObj(std::move(pkg));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // The first byte picks the server version, the SQL dialect and the terminator.
  const uint8_t mode = data[0];
  const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  const auto version = static_cast<TIBSQLServerVersionType>(mode % (st_InterBase_75 + 1));
  const int dialect = (mode & 0x10) ? 3 : 1;
  auto quiet = [](TObject*, const std::string&) {};

  {  // The scanner: every symbol starts inside the text and later than the last.
    TIbExParser p;
    p.SetOnErrorMessage(quiet);
    p.IBServerOptions().SetSQLServerVersion(version);
    p.IBServerOptions().SetSQLDialect(static_cast<TIBSQLDialectType>(dialect));
    p.SetTermStr((mode & 0x20) ? "^" : ";");
    p.SetSourceText(text);
    std::int32_t last = 0;
    for (p.NextSymbol(); p.Sy != syEOF; p.NextSymbol()) {
      if (p.SyBegPos <= last || p.SyBegPos > p.SourceLength()) __builtin_trap();
      last = p.SyBegPos;
    }
  }
  {  // The body parser: the text as the body of each kind of object.
    TObjs objs;
    Fill(objs);
    TIbExParser p;
    p.SetOnErrorMessage(quiet);
    p.IBServerOptions().SetSQLServerVersion(version);
    p.IBServerOptions().SetSQLDialect(static_cast<TIBSQLDialectType>(dialect));
    p.SetObjs(&objs);
    TPrcData prc(&objs);
    prc.SetObjName("P1");
    TTrgData trg(&objs);
    trg.SetObjName("TR1");
    trg.SetOwnName("T1");
    TViwData viw(&objs);
    viw.SetObjName("V1");
    TFldData fld(&objs);
    fld.SetObjName("C1");
    fld.OwnName = "T1";
    TUdfData fnc(&objs);  // a function with a body: read as one written in PSQL
    fnc.SetObjName("F1");
    TPkgData pkg(&objs);
    pkg.SetObjName("PKG2");
    for (TDbObj* o : std::initializer_list<TDbObj*>{&prc, &trg, &viw, &fld, &fnc, &pkg}) {
      o->SetBody(text);
      p.ParseObjBody(o);
    }
  }
  {  // The script parser.
    TObjs objs;
    TIbExParser p;
    p.SetOnErrorMessage(quiet);
    p.IBServerOptions().SetSQLServerVersion(version);
    TStringList script;
    script.SetText(text);
    p.ParseScript(script, &objs);
    p.Link_Depend();
  }
  return 0;
}
