#include <cstdio>
#include <exception>

#include "app/unit1.h"
#include "toolkit/application.h"

// The window program; it reads its scene from the current directory and no
// arguments of its own (Qt's options still work).
int main(int argc, char** argv) {
    TApplication application(argc, argv);
    try {
        Application->Initialize();
        Application->CreateForm(Form1);
        return Application->Run();
    } catch (const std::exception& error) {
        // The window could not be built or shown: a failure, not a normal end.
        std::fprintf(stderr, "%s: %s\n", Application->Title().c_str(), error.what());
        Application->ShowException(error);
        return 1;
    }
}
