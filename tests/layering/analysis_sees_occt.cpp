// Must not compile: the section figures know no geometry kernel; OCCT stays inside the stand-in's kernel.
#include <gp_Pnt.hxx>
