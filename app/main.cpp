// Program start of the updater.
int main(int /*argc*/, char** /*argv*/) { return 0; }
