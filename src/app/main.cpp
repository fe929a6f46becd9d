/*
 * Entry point: passes the arguments to quillspanMain and returns its exit status.
 */
#include "app/QuillspanMain.h"

int main(int argc, char** argv) { return quill::quillspanMain(argc, argv); }
