// Included last by a file that includes the X headers: drops the X macros
// whose names the program's own headers and tests use, so that they do not
// reach the files compiled after it in the same unity batch. No include
// guard: every such file needs it.
#undef Above
#undef Always
#undef Below
#undef Bool
#undef Complex
#undef False
#undef FillSolid
#undef KeyPress
#undef None
#undef Status
#undef Success
#undef True
