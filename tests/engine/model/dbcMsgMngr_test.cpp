/*
 * Checks per-kind message counts, where script and object messages keep their file and position,
 * appending copies from another manager, and the two global hooks for showing an engine message
 * and pumping pending messages.
 */
#include "engine/model/dbcMsgMngr.h"

#include <gtest/gtest.h>

TEST(MsgManager, CountsByKind) {
  TMsgManager m;
  EXPECT_FALSE(m.IsMsg());
  m.AddMsg("w1", mt_Wrn);
  // The two numbers are read back as PosX 3 and PosY 7.
  m.AddScriptMsg("e1", "a.sql", 3, 7, mt_Err);
  m.AddObjMsg("w2", nullptr, 1, 2, mt_Wrn);
  EXPECT_EQ(m.MsgCount(), 3);
  EXPECT_EQ(m.ErrCount(), 1);
  EXPECT_EQ(m.WrnCount(), 2);
  EXPECT_EQ(m.InfCount(), 0);
  EXPECT_TRUE(m.IsErr());
  EXPECT_TRUE(m.IsWrn());
  EXPECT_FALSE(m.IsInf());
  EXPECT_TRUE(m.IsMsg());
  const auto& e = *m.Messages()[1];
  EXPECT_EQ(e.FileName, "a.sql");
  EXPECT_EQ(e.PosX, 3);
  EXPECT_EQ(e.PosY, 7);
  EXPECT_EQ(e.Obj, nullptr);
  m.Clear();
  EXPECT_EQ(m.MsgCount(), 0);
}

TEST(MsgManager, CopyFromAppendsCopiesInOrder) {
  TObject obj;
  TMsgManager a, b;
  a.AddMsg("a1", mt_Inf);
  a.AddMsg("a2", mt_Err);
  b.AddMsg("b1", mt_Wrn, &obj);
  b.AddScriptMsg("b2", "f.sql", 4, 5, mt_Err);
  b.AddMsg("b3", mt_Inf);
  // A null source adds nothing.
  a.CopyFrom(nullptr);
  EXPECT_EQ(a.MsgCount(), 2);
  a.CopyFrom(&b);
  ASSERT_EQ(a.MsgCount(), 5);
  const char* expected[] = {"a1", "a2", "b1", "b2", "b3"};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(a.Messages()[i]->Msg, expected[i]);
  EXPECT_EQ(a.Messages()[2]->Obj, &obj);  // the reference, not a copy of the object
  EXPECT_EQ(a.Messages()[3]->FileName, "f.sql");
  // Each message is copied into a new entry, while the object it refers to stays the same pointer.
  EXPECT_NE(a.Messages()[2].get(), b.Messages()[0].get());
  // Copying into itself doubles the list once.
  b.CopyFrom(&b);
  // Copying into itself appends the three existing messages once, giving six, rather than running
  // on over the growing list.
  EXPECT_EQ(b.MsgCount(), 6);
}

TEST(MsgManager, EngineMessageHookAndPump) {
  std::string shown;
  SetShowEngineMessageHook([&](const std::string& t) { shown = t; });
  ShowEngineMessage("boom");
  EXPECT_EQ(shown, "boom");
  // The hooks are global, and this one captures the local shown by reference, so it is removed
  // before the test ends.
  SetShowEngineMessageHook(nullptr);
  int pumped = 0;
  ProcessPendingMessages();  // no pump installed: nothing happens
  SetProcessPendingMessagesHook([&] { ++pumped; });
  ProcessPendingMessages();
  SetProcessPendingMessagesHook(nullptr);
  // Only the one call made while the hook was installed counts.
  EXPECT_EQ(pumped, 1);
}
