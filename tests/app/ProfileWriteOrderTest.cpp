// The profile as the window writes it, byte for byte: its sections and keys
// come in the order in which the handlers write them.
#include "tests/app/DialogFixture.h"

#include <fstream>
#include <sstream>

namespace {

class ProfileWriteOrderTest : public DialogTest
{
protected:
    // Returns the bytes as they stand in the file, where ProfileEntries would lose the order and
    // the quotes. A file that cannot be opened gives an empty string.
    std::string ProfileBytes() const
    {
        // Binary mode keeps each CR LF pair as two characters. In text mode Windows would turn it
        // into a single line feed, and the comparison with the texts below would fail.
        std::ifstream file(ProfilePath(), std::ios::binary);
        std::ostringstream contents;
        contents << file.rdbuf();
        return contents.str();
    }
};

// A change of the group writes what changed, in the order of the group.
TEST_F(ProfileWriteOrderTest, FirstChangeWritesWhatChanged)
{
    Open();
    host.Click(IDC_ADD_NODE);
    EXPECT_EQ(ProfileBytes(), "[Messages]\r\nAddNode=1\r\n");
    host.Click(IDC_SIGN_NORV_TO_FIX);
    host.Click(IDC_ADD_TAG);
    EXPECT_EQ(ProfileBytes(),
              "[Messages]\r\nAddNode=1\r\nAddTag=1\r\n[Signing]\r\nSignNorvToFix=0\r\n");
}

TEST_F(ProfileWriteOrderTest, TextsAndQueueJoinTheirSectionsInTheOrderWritten)
{
    Open();
    host.Click(IDC_ADD_NODE);
    host.Type(IDC_TXT_HI, "HI ");
    host.Type(IDC_TXT_COMMING, "KOMMT ");
    host.modalScript = [](FakeDialogHost &child) {
        child.Type(IDC_QUEUE_COMBO, "MYQUEUE");
        child.PressOK();
    };
    host.Click(IDC_CHOOSE_QUEUE);

    EXPECT_EQ(ProfileBytes(),
              "[Messages]\r\n"
              "AddNode=1\r\n"
              "TxtHi=\"HI \"\r\n"
              "TxtComming=KOMMT\r\n"
              "[FIX]\r\n"
              "QueueName=MYQUEUE\r\n");
}

TEST_F(ProfileWriteOrderTest, KeysOfAHandWrittenProfileKeepTheirPlaces)
{
    WriteProfile("[Signing]\r\nSignNorvToFix=0\r\n[Messages]\r\nAddTag=1\r\n");
    Open();
    host.Click(IDC_ADD_NODE);
    EXPECT_EQ(ProfileBytes(),
              "[Signing]\r\n"
              "SignNorvToFix=0\r\n"
              "[Messages]\r\n"
              "AddTag=1\r\n"
              "AddNode=1\r\n");
}

} // namespace
