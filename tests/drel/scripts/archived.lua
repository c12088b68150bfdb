-- Packed into an archive by the test.
archived = "from the archive"
echo(archived)
