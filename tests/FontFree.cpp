// Linked into the test programs of the folders whose tests draw and measure
// no text: their main then fails any test that starts the font engine.
bool VelmoraTestsUseNoFonts()
{
    return true;
}
