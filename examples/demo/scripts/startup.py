from Main import Main
app = Application()
main_form = Main()
app.run(main_form)
